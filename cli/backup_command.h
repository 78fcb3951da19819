// `volmctl backup IP [-o FILE]` keeps a unit's settings as one JSON document
// ("format": "volm-unit-backup/1"): its MAC, family, network settings,
// serial settings and identity block, as read from the unit.
// `volmctl restore FILE [--to IP] [--network] [--yes] [--json]` writes them
// back, each part only when it differs from what the unit has now, through
// the usual family paths and questions.
#pragma once

#include <cstdio>
#include <string>

#include "protocol/device_search.h"

namespace volm {

inline constexpr const char* UNIT_BACKUP_FORMAT = "volm-unit-backup/1";

struct backup_command_options {
  std::string unit_ip;
  std::string output;  // empty: standard output
};

struct restore_command_options {
  std::string file;
  std::string to;        // the unit's address when it is not the one in the file
  bool network = false;  // also the network settings
  bool yes = false;
  bool json = false;
};

// 0 written, 1 the unit was not found or could not be read, 2 the file
// cannot be written.
int run_backup_command(const backup_command_options& options, const search_config& config,
                       std::FILE* out, std::FILE* err);

// 0 every part as in the file, 1 a part failed or the unit was not found,
// 2 a file that is no unit backup, of another family, or of another MAC
// without --to, 3 a question was not confirmed.
int run_restore_command(const restore_command_options& options, const search_config& config,
                        std::FILE* out, std::FILE* err, std::FILE* in);

}  // namespace volm
