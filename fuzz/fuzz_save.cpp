// The save file's reader: any text either loads or is refused with a message naming the file,
// and whatever loads is written back in a form that loads to the same text again.
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "kit/persistence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(fuzz::Text(data, size));
  std::shared_ptr<Qo_DataCenter::DataModel> record;
  try {
    record = Qo_DataCenter::DataModel::FromJson(text, "BaseDataJson.Json");
  } catch (const std::exception& e) {
    fuzz::Rejected(e);
    return 0;
  }
  const std::string saved = record->ToJson();
  std::shared_ptr<Qo_DataCenter::DataModel> again;
  try {
    again = Qo_DataCenter::DataModel::FromJson(saved, "saved");
  } catch (const std::exception& e) {
    fuzz::Finding(std::string("a saved record does not load: ") + e.what() + "\n" + saved);
  }
  if (again->ToJson() != saved) fuzz::Finding("a saved record changes when loaded:\n" + saved);
  return 0;
}
