#pragma once
// The player's record and its save file "BaseDataJson.Json" in the persistent data folder.
//
//   QoFile::FileManager        string <-> file under one of three save modes
//   Qo_DataCenter::DataModel   the record; its shape is the file format (nine keys, one line)
//   Qo_DataCenter::DataProcessor  loads the record on first access, keeps it, saves it
//   TimeRecoder                before its first frame: how long the player was away, then the
//                              launch time goes into the record and the record is saved
//
// Saves are atomic: the text goes to a temporary file in the same folder, is flushed to disk
// and then renamed over the old file, so a crash mid-save leaves the old file whole.
#include <chrono>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/core/component.h"
#include "engine/core/event.h"

namespace QoFile {

enum class SaveMode : int32_t {
  Override = 0,          // the file must exist; it is overwritten
  Create = 1,            // the file must not exist; it is created
  OverrideOrCreate = 2,  // created if missing, overwritten otherwise
};

class FileManager {
 public:
  static void SaveStringToFile(const std::string& _Data, const std::string& _Path,
                               SaveMode _Savemode);
  // The whole file; a missing file is first created holding "{}". Throws std::runtime_error
  // naming the file when it cannot be read.
  static std::string LoadFileToString(const std::string& _Path);
};

}  // namespace QoFile

namespace Qo_DataCenter {

struct LevelData {
  int32_t LevelNumber = 0;
};

struct CoinCenter {
  int32_t CoinNumber = 0;
};

struct HealthCenter {
  float HealthNumber = 0.0f;
};

struct Enemy {
  int32_t Health = 0;
  std::optional<std::string> Name = std::string("Monster");
  Enemy() = default;
  Enemy(int32_t _Health, std::string _Name) : Health(_Health), Name(std::move(_Name)) {}
};

struct V3Data {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  V3Data() = default;
  explicit V3Data(const glm::vec3& v) : x(v.x), y(v.y), z(v.z) {}
  void SetVector3(const V3Data& _Data) {
    x = _Data.x;
    y = _Data.y;
    z = _Data.z;
  }
  glm::vec3 GetVector3() const { return {x, y, z}; }
};

// The save record. An empty pointer or an empty optional is an absent value (null in the file).
class DataModel {
 public:
  DataModel();

  // Each getter makes its record on first read and keeps it.
  std::shared_ptr<Qo_DataCenter::LevelData> LevelData();
  void SetLevelData(std::shared_ptr<Qo_DataCenter::LevelData> v) { levelData = std::move(v); }
  std::shared_ptr<Qo_DataCenter::CoinCenter> CoinCenter();
  void SetCoinCenter(std::shared_ptr<Qo_DataCenter::CoinCenter> v) { coinCenter = std::move(v); }
  std::shared_ptr<Qo_DataCenter::HealthCenter> HealthCenter();
  void SetHealthCenter(std::shared_ptr<Qo_DataCenter::HealthCenter> v) {
    healthCenter = std::move(v);
  }

  std::optional<std::string> ActorName;
  std::shared_ptr<Qo_DataCenter::Enemy> Enemy;
  std::shared_ptr<V3Data> V3Data_2;
  std::shared_ptr<V3Data> V3Data_1;
  std::optional<std::string> LastTime = std::string();
  std::shared_ptr<Qo_DataCenter::HealthCenter> healthCenter;

  // The file's one line: nine keys in order, no spaces, whole floats without a decimal point.
  // Reads the three properties first, so their records exist afterwards.
  std::string ToJson();
  // Fills a record made with the constructor from JSON text. Throws std::invalid_argument with
  // the file's own message for empty text or null, std::runtime_error naming `source` and the
  // key for anything else that does not fit.
  static std::shared_ptr<DataModel> FromJson(const std::string& text, const std::string& source);

 private:
  std::shared_ptr<Qo_DataCenter::LevelData> levelData;
  std::shared_ptr<Qo_DataCenter::CoinCenter> coinCenter;
};

class DataProcessor {
 public:
  using NoneEvent = engine::Event<>;

  // The record, loaded from the save file on first access. A failed load leaves it unloaded
  // and the error goes to the caller; the next access tries again.
  static DataModel& Data();
  // Replaces the in-memory record without writing the file.
  static void SetData(std::shared_ptr<DataModel> data) { _Data = std::move(data); }
  static void Save();

  static void AddSaveListener(NoneEvent::ListenerType l) { E_Save.Add(std::move(l)); }
  static void RemoveSaveListener(const NoneEvent::ListenerType& l) { E_Save.Remove(l); }

  // The save file's path (made from the data folder on first use).
  static const std::string& Path();
  // Forgets the record and the path (the next access reads the data folder again).
  static void Reset();
  // Logs why the record could not be loaded, naming the file. Every access tries the load
  // again, so the same failure is logged only once.
  static void ReportLoadError(const std::exception& e);

 private:
  static inline std::shared_ptr<DataModel> _Data;
  static inline std::string _Path;
  static inline std::string _Reported;
  static inline NoneEvent E_Save;
};

constexpr const char* kEmptyRecordMessage = "请检查Json文件的数据格式! 至少为一个空对象: ----{}";

}  // namespace Qo_DataCenter

// Local date and time without a zone, to the second.
using LocalTime = std::chrono::local_seconds;

// Before its first frame: reports the time since the last launch, stores this launch's time
// and saves the record (the level controller saves it again at every level change).
class TimeRecoder : public engine::Component {
 public:
  std::string time;
  LocalTime nowTime{};
  LocalTime lastTime = EarliestTime();

  void TestFunc();

  static LocalTime EarliestTime();
  // "yyyy-MM-dd HH:mm:ss"
  static std::string Format(LocalTime t);
  // Reads "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm" or "yyyy-MM-dd";
  // throws std::runtime_error naming the text otherwise.
  static LocalTime Parse(const std::string& text);
  // The clock; tests put their own here.
  static inline std::function<LocalTime()> Now;

 protected:
  void FirstFrame() override;
};
