// The JSON form of a found unit, as `volmctl search --json` prints it. The
// field names are a contract with the scripts that read them: add, never
// rename or drop.
#pragma once

#include <nlohmann/json.hpp>

#include "protocol/device_record.h"
#include "support/shared_list.h"

namespace volm {

nlohmann::json device_json(const device_record& rec, unsigned index);
nlohmann::json device_list_json(shared_list* devices);

}  // namespace volm
