/*
 * Carries the player's record between memory and one line of JSON on disk, and stamps the launch
 * time into it. A load runs from DataProcessor::Data() through LoadFileToString() to
 * DataModel::FromJson(), which checks each value as it fills the record. A save runs from ToJson()
 * to SaveStringToFile() and then tells the listeners. The loaded record, its path and the last
 * reported error are static, so all callers share one copy. TimeRecoder::FirstFrame() drives both
 * directions: it loads, compares the stored time with the clock, then saves.
 */
#include "kit/persistence.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/fields.h"
#include "engine/core/json_read.h"
#include "engine/platform/files.h"
#include "engine/platform/log.h"

// --- FileManager ---

namespace QoFile {

namespace {
void Write(const std::string& data, const std::string& path) {
  engine::Files::WriteTextAtomic(path, data);
}
void CreateAndWrite(const std::string& data, const std::string& path) {
  engine::Log::Warning("Create " + path);
  // The atomic write makes the file itself: an empty placeholder first would be what a crash
  // leaves behind, and an empty save file cannot be loaded.
  engine::Log::Info("EndCreate");
  Write(data, path);
}
}  // namespace

// A mode that does not match the file's state logs an error, writes nothing and returns normally,
// so callers get no result to test.
void FileManager::SaveStringToFile(const std::string& _Data, const std::string& _Path,
                                   SaveMode _Savemode) {
  const bool exists = engine::Files::Exists(_Path);
  switch (_Savemode) {
    case SaveMode::Create:
      if (exists)
        engine::Log::Error("Exist File but you wanna create new " + _Path);
      else
        CreateAndWrite(_Data, _Path);
      return;
    case SaveMode::Override:
      if (exists)
        Write(_Data, _Path);
      else
        engine::Log::Error("No File but you wanna override " + _Path);
      return;
    case SaveMode::OverrideOrCreate:
      if (exists)
        Write(_Data, _Path);
      else
        CreateAndWrite(_Data, _Path);
      return;
  }
}

std::string FileManager::LoadFileToString(const std::string& _Path) {
  // An empty object is the smallest text FromJson() accepts, so a first launch goes through the
  // same read and parse as any later one.
  if (!engine::Files::Exists(_Path)) SaveStringToFile("{}", _Path, SaveMode::OverrideOrCreate);
  std::optional<std::string> text = engine::Files::ReadText(_Path);
  if (!text) throw std::runtime_error(_Path + ": cannot be read");
  // A text shorter than three bytes simply compares unequal. Left in place, the mark would make an
  // otherwise empty file count as not blank in FromJson().
  if (text->compare(0, 3, "\xEF\xBB\xBF") == 0) text->erase(0, 3);  // a byte-order mark
  return *text;
}

}  // namespace QoFile

// --- the record and its file format ---

namespace Qo_DataCenter {

namespace {

// Numbers as the file has them: plain decimal integers; floats in the shortest form that reads
// back the same, with a point, and a whole value without one ("12", "0.5", "1e+20").
void PutFloat(std::string& out, float v) {
  // JSON has no NaN or infinity; a negative zero would read back as the integer 0.
  if (!std::isfinite(v) || v == 0.0f) v = 0.0f;
  char buf[32];
  // to_chars ignores the locale, so no decimal comma can get into the file. It picks the shorter
  // of plain and scientific notation: 100000 becomes "1e+05". The longest float needs about half
  // the buffer, hence no check of the error code.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void PutInt(std::string& out, int32_t v) {
  // The longest value, -2147483648, takes 11 characters.
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void PutString(std::string& out, const std::optional<std::string>& s) {
  if (!s) {
    out += "null";
    return;
  }
  out += '"';
  // The bytes must be unsigned: as signed chars, UTF-8 bytes from 0x80 up would be negative, pass
  // the c < 0x20 test and be escaped as control characters. This way they reach the default branch
  // and are copied unchanged.
  for (unsigned char c : *s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// The first key of an object passes true to leave out the comma. The name is written without
// escaping, so it must not contain quotes or backslashes.
void Key(std::string& out, const char* k, bool first = false) {
  if (!first) out += ',';
  out += '"';
  out += k;
  out += "\":";
}

template <typename R, typename F>
void PutRecord(std::string& out, const std::shared_ptr<R>& r, F&& body) {
  if (!r) {
    out += "null";
    return;
  }
  out += '{';
  body(*r);
  out += '}';
}

void PutHealth(std::string& out, const std::shared_ptr<HealthCenter>& h) {
  PutRecord(out, h, [&](const HealthCenter& r) {
    Key(out, "HealthNumber", true);
    PutFloat(out, r.HealthNumber);
  });
}

void PutV3(std::string& out, const std::shared_ptr<V3Data>& v) {
  PutRecord(out, v, [&](const V3Data& r) {
    Key(out, "x", true);
    PutFloat(out, r.x);
    Key(out, "y");
    PutFloat(out, r.y);
    Key(out, "z");
    PutFloat(out, r.z);
  });
}

// Reading: each key that names a member sets it, later keys win, unknown keys are skipped.
class Reader {
 public:
  explicit Reader(const std::string& source) : source_(source) {}

  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    engine::ThrowJsonError(source_, where, what);
  }
  void Int(const nlohmann::json& j, const std::string& where, int32_t& out) const {
    if (j.is_null()) Fail(where, "Can't assign null to an instance of type int");
    // Unsigned values count as integers here too, while 5.0 is stored as a float and refused.
    if (!j.is_number_integer()) Fail(where, "expected an integer");
    // Unsigned values are tested in their own type. Read as int64_t, 18446744073709551615 would
    // turn into -1 and pass the range test.
    const bool fits = j.is_number_unsigned()
                          ? j.get<uint64_t>() <= uint64_t{INT32_MAX}
                          : j.get<int64_t>() >= INT32_MIN && j.get<int64_t>() <= INT32_MAX;
    if (!fits) Fail(where, "integer out of range for a 32-bit int");
    out = static_cast<int32_t>(j.get<int64_t>());
  }
  void Float(const nlohmann::json& j, const std::string& where, float& out) const {
    if (j.is_null()) Fail(where, "Can't assign null to an instance of type float");
    // Integers have to be accepted, because PutFloat() writes 12.0f as "12".
    if (!j.is_number()) Fail(where, "expected a number");
    if (!engine::FitsFloat(j)) Fail(where, "number too large for a float");
    out = j.get<float>();
  }
  void String(const nlohmann::json& j, const std::string& where,
              std::optional<std::string>& out) const {
    if (j.is_null()) {
      out.reset();
      return;
    }
    if (!j.is_string()) Fail(where, "expected a string or null");
    out = j.get<std::string>();
  }
  // A record: null clears it; an object makes a fresh record and fills it key by key.
  template <typename R, typename F>
  void Record(const nlohmann::json& j, const std::string& where, std::shared_ptr<R>& out,
              F&& fill) const {
    if (j.is_null()) {
      out.reset();
      return;
    }
    if (!j.is_object()) Fail(where, "expected an object or null");
    // The fresh record starts from its struct defaults, not from what DataModel's constructor put
    // there: an Enemy of {} gets Health 0 and Name "Monster", not 21 and "NameQo". It replaces the
    // old record only after every key has been filled, so a failure halfway leaves the target as
    // it was.
    auto r = std::make_shared<R>();
    for (auto it = j.begin(); it != j.end(); ++it) fill(*r, it.key(), it.value());
    out = std::move(r);
  }

 private:
  // Held by reference, so the string must outlive the Reader.
  const std::string& source_;
};

}  // namespace

// FromJson() fills on top of these values, so a file without an "Enemy" key yields 21 and
// "NameQo", whereas an explicit null clears the pointer. V3Data_2 starts out null.
DataModel::DataModel()
    : Enemy(std::make_shared<Qo_DataCenter::Enemy>(21, "NameQo")),
      V3Data_1(std::make_shared<V3Data>(glm::vec3(12, 21, 31))) {}

// After a null from the file or the setter, the next read makes a record with zero again. The
// caller shares the stored object, so its edits go into the next save. The type needs its
// namespace because the method of the same name hides it inside the class.
std::shared_ptr<LevelData> DataModel::LevelData() {
  if (!levelData) levelData = std::make_shared<Qo_DataCenter::LevelData>();
  return levelData;
}

std::shared_ptr<CoinCenter> DataModel::CoinCenter() {
  if (!coinCenter) coinCenter = std::make_shared<Qo_DataCenter::CoinCenter>();
  return coinCenter;
}

std::shared_ptr<HealthCenter> DataModel::HealthCenter() {
  if (!healthCenter) healthCenter = std::make_shared<Qo_DataCenter::HealthCenter>();
  return healthCenter;
}

std::string DataModel::ToJson() {
  std::string out;
  out.reserve(256);
  out += '{';
  Key(out, "LevelData", true);
  PutRecord(out, LevelData(), [&](const Qo_DataCenter::LevelData& r) {
    Key(out, "LevelNumber", true);
    PutInt(out, r.LevelNumber);
  });
  Key(out, "CoinCenter");
  PutRecord(out, CoinCenter(), [&](const Qo_DataCenter::CoinCenter& r) {
    Key(out, "CoinNumber", true);
    PutInt(out, r.CoinNumber);
  });
  Key(out, "HealthCenter");
  PutHealth(out, HealthCenter());
  Key(out, "ActorName");
  PutString(out, ActorName);
  Key(out, "Enemy");
  PutRecord(out, Enemy, [&](const Qo_DataCenter::Enemy& r) {
    Key(out, "Health", true);
    PutInt(out, r.Health);
    Key(out, "Name");
    PutString(out, r.Name);
  });
  Key(out, "V3Data_2");
  PutV3(out, V3Data_2);
  Key(out, "V3Data_1");
  PutV3(out, V3Data_1);
  Key(out, "LastTime");
  PutString(out, LastTime);
  Key(out, "healthCenter");
  // This is the object already written under "HealthCenter"; the getter call above made it if it
  // was missing, so it is not null here and both keys carry the same number.
  PutHealth(out, healthCenter);
  out += '}';
  return out;
}

std::shared_ptr<DataModel> DataModel::FromJson(const std::string& text, const std::string& source) {
  nlohmann::json j;
  bool blank = true;
  // A file of only spaces and line breaks gets the same message as an empty one, instead of a
  // parse error.
  for (char c : text)
    if (!(c == ' ' || c == '\t' || c == '\r' || c == '\n')) blank = false;
  if (blank) throw std::invalid_argument(kEmptyRecordMessage);
  try {
    j = engine::ParseJson(text);
  } catch (const engine::JsonParseError& e) {
    throw std::runtime_error(source + ": " + e.what());
  }
  if (j.is_null()) throw std::invalid_argument(kEmptyRecordMessage);
  const Reader rd(source);
  if (!j.is_object()) rd.Fail("the top level", "expected a JSON object");

  auto m = std::make_shared<DataModel>();
  auto health = [&](const std::string& where) {
    // The copy of where keeps the returned lambda independent of the outer call's parameter.
    return [&rd, where](Qo_DataCenter::HealthCenter& r, const std::string& k,
                        const nlohmann::json& v) {
      if (k == "HealthNumber") rd.Float(v, where + ".HealthNumber", r.HealthNumber);
    };
  };
  auto v3 = [&](const std::string& where) {
    return [&rd, where](V3Data& r, const std::string& k, const nlohmann::json& v) {
      if (k == "x") rd.Float(v, where + ".x", r.x);
      if (k == "y") rd.Float(v, where + ".y", r.y);
      if (k == "z") rd.Float(v, where + ".z", r.z);
    };
  };
  // Keys not matched below are not kept, so the next save writes the file without them.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    const nlohmann::json& v = it.value();
    if (k == "LevelData") {
      rd.Record(v, k, m->levelData,
                [&](Qo_DataCenter::LevelData& r, const std::string& f, const nlohmann::json& x) {
                  if (f == "LevelNumber") rd.Int(x, "LevelData.LevelNumber", r.LevelNumber);
                });
    } else if (k == "CoinCenter") {
      rd.Record(v, k, m->coinCenter,
                [&](Qo_DataCenter::CoinCenter& r, const std::string& f, const nlohmann::json& x) {
                  if (f == "CoinNumber") rd.Int(x, "CoinCenter.CoinNumber", r.CoinNumber);
                });
    } else if (k == "HealthCenter" || k == "healthCenter") {
      // nlohmann::json iterates its keys in sorted order, capitals first, so "healthCenter" is
      // handled after "HealthCenter" wherever the two stand in the file, and its value is the one
      // that stays.
      rd.Record(v, k, m->healthCenter, health(k));  // later keys win
    } else if (k == "ActorName") {
      rd.String(v, k, m->ActorName);
    } else if (k == "Enemy") {
      rd.Record(v, k, m->Enemy,
                [&](Qo_DataCenter::Enemy& r, const std::string& f, const nlohmann::json& x) {
                  if (f == "Health") rd.Int(x, "Enemy.Health", r.Health);
                  if (f == "Name") rd.String(x, "Enemy.Name", r.Name);
                });
    } else if (k == "V3Data_2") {
      rd.Record(v, k, m->V3Data_2, v3(k));
    } else if (k == "V3Data_1") {
      rd.Record(v, k, m->V3Data_1, v3(k));
    } else if (k == "LastTime") {
      rd.String(v, k, m->LastTime);
    }
  }
  return m;
}

// --- DataProcessor ---

const std::string& DataProcessor::Path() {
  // The name is appended as is, so the folder has to end with a separator.
  if (_Path.empty()) _Path = engine::Files::DataDir() + "BaseDataJson.Json";
  return _Path;
}

// The reference is good only while the record lives; SetData() or Reset() may release it.
DataModel& DataProcessor::Data() {
  if (_Data) return *_Data;
  const std::string& path = Path();
  std::error_code ec;
  // The size is checked before the text is read into memory. A missing file sets ec, skips the
  // limit and is then created by LoadFileToString().
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxRecordBytes)
    throw std::runtime_error(path + ": " + std::to_string(size) +
                             " bytes, too large for a save file (at most " +
                             std::to_string(kMaxRecordBytes) + "): the file is kept as it is");
  const std::string text = QoFile::FileManager::LoadFileToString(path);
  _Data = DataModel::FromJson(text, path);
  return *_Data;
}

void DataProcessor::Save() {
  // Going through Data() means a save with nothing loaded reads the file first. If that load
  // throws, nothing is written, so an unreadable file is not replaced by defaults.
  const std::string text = Data().ToJson();
  QoFile::FileManager::SaveStringToFile(text, Path(), QoFile::SaveMode::OverrideOrCreate);
  // Listeners run after the write; an exception from an earlier step skips them.
  E_Save.Raise();
}

// Clearing the reported message lets the same failure be logged again. Save listeners stay
// registered.
void DataProcessor::Reset() {
  _Data.reset();
  _Path.clear();
  _Reported.clear();
}

void DataProcessor::ReportLoadError(const std::exception& e) {
  const std::string what = e.what();
  // Only the latest message is remembered, so two failures that alternate are logged each time.
  if (what == _Reported) return;
  _Reported = what;
  engine::Log::Error(what);
  // The empty-record message carries no path, so a second line names the file. Path() may itself
  // throw, hence the fallback wording.
  if (what == kEmptyRecordMessage) {
    std::string path;
    try {
      path = Path();
    } catch (const std::exception&) {
      path = "the save file";
    }
    engine::Log::Error(path + ": the save file is empty; it must hold a JSON object, at least {}");
  }
}

}  // namespace Qo_DataCenter

// --- TimeRecoder ---

namespace {
LocalTime SystemNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  using namespace std::chrono;
  // tm_year counts from 1900 and tm_mon from 0: 125, 0 and 5 give 2025-01-05.
  const local_days day{year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday};
  return day + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec};
}
}  // namespace

LocalTime TimeRecoder::EarliestTime() {
  using namespace std::chrono;
  return local_days{year{1} / January / 1} + seconds{0};
}

std::string TimeRecoder::Format(LocalTime t) {
  using namespace std::chrono;
  // Rounding down keeps the remainder non-negative before 1970 as well: one second before the
  // epoch gives 1969-12-31 and 23:59:59.
  const local_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> hms{t - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

LocalTime TimeRecoder::Parse(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char sep = 0;
  int used = 0;
  const char* c = text.c_str();
  bool ok = false;
  // The patterns run from longest to shortest, and each must fill all its fields. %n is not
  // counted in the result; it stores how many characters were consumed.
  if (std::sscanf(c, "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &s, &used) == 7)
    ok = (sep == ' ' || sep == 'T');
  else if (std::sscanf(c, "%4d-%2d-%2d%c%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &used) == 6)
    ok = (sep == ' ' || sep == 'T');
  else if (std::sscanf(c, "%4d-%2d-%2d%n", &y, &mo, &d, &used) == 3)
    ok = true;
  using namespace std::chrono;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                           day{static_cast<unsigned>(d)}};
  // Comparing used with the length rejects trailing text: "2024-05-06x" matches the date pattern
  // with 10 characters used out of 11. ymd.ok() rejects dates such as 2023-02-30.
  ok = ok && static_cast<size_t>(used) == text.size() && ymd.ok() && h < 24 && mi < 60 && s < 60;
  if (!ok)
    throw std::runtime_error("LastTime " + engine::TextExcerpt(text) + " is not a date and time");
  return local_days{ymd} + hours{h} + minutes{mi} + seconds{s};
}

void TimeRecoder::FirstFrame() {
  using Qo_DataCenter::DataProcessor;
  nowTime = Now ? Now() : SystemNow();
  Qo_DataCenter::DataModel* loaded = nullptr;
  try {
    loaded = &DataProcessor::Data();
  } catch (const std::exception& e) {
    // The file is left as it is: nothing is recorded or saved this launch.
    DataProcessor::ReportLoadError(e);
    return;
  }
  Qo_DataCenter::DataModel& data = *loaded;
  // A null LastTime is read like an empty one: no earlier launch to compare with.
  const bool first_launch = !data.LastTime || data.LastTime->empty();
  if (!first_launch) {
    try {
      // A bad stored time throws out of this method before the record is touched, so the file
      // keeps its old text. Parse() names only the text, so the path is added here.
      lastTime = Parse(*data.LastTime);
    } catch (const std::exception& e) {
      throw std::runtime_error(DataProcessor::Path() + ": " + e.what());
    }
  }
  time = Format(nowTime);
  if (first_launch) {
    engine::Log::Info("First launch: no earlier play time recorded");
  } else {
    // 27 hours gives 1 day and reports days; 5 hours gives 0 days and reports hours. If the clock
    // was set back, both counts are negative and nothing is logged.
    const auto span = nowTime - lastTime;
    const auto whole_days = std::chrono::floor<std::chrono::days>(span).count();
    const auto whole_hours = std::chrono::floor<std::chrono::hours>(span).count();
    if (whole_days >= 1)
      engine::Log::Info("You haven't been play for " + std::to_string(whole_days) + " days");
    else if (whole_hours >= 4)
      engine::Log::Info("You haven't been play for " + std::to_string(whole_hours) + " hours");
    // Under four hours nothing is said.
  }
  // This comes after the comparison, which needs the previous launch's value.
  data.LastTime = time;
  DataProcessor::Save();
}

void TimeRecoder::TestFunc() {
  // Until an earlier launch time has been parsed, this prints 0001-01-01 00:00:00.
  engine::Log::Info("test string : " + Format(lastTime));
}

TS_REGISTER_COMPONENT(TimeRecoder) {}
