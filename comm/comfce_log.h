// comfce_log: the transaction log of the communication interface. Every
// logged operation of comfce calls comfce_log once; while the log is switched
// on it appends one tab-separated line to the log file: number, result,
// local time, port, what was sent and what came back, the data as escaped
// text or hexadecimal by the record's log_text. The first line of a run
// creates the file anew with a title and a column header. Lines end with
// carriage return and line feed on every platform.
//
// The state is process-wide and guarded by one lock, so operations on worker
// threads may log at the same time. The log is switched off by default.
#pragma once

#include <cstdint>
#include <string>

#include "comm/comfce.h"

namespace volm {

// Longest log file path kept, in wide characters.
inline constexpr std::size_t COMFCE_LOG_PATH_CHARS = 260;

// Appends one line when the log is on. sent / received may be null, or
// their length 0, for a direction that did not take part. A file that cannot
// be opened loses the line (and the line number is not used up); the
// communication itself is never affected.
void comfce_log(const comfce_st* hC, int result, const void* sent, std::uint32_t sent_length,
                const void* received, std::uint32_t received_length);

// Non-zero: comfce_log writes lines. 0 by default.
int comfce_log_enabled();
void comfce_log_set_enabled(int enabled);

// Path of the log file, "riziriza.log" by default; a longer path than
// COMFCE_LOG_PATH_CHARS - 1 characters is cut. A null path restores the default.
std::u16string comfce_log_file();
void comfce_log_set_file(const char16_t* path);

// Number of the next line; 0 means the file has not been started in this
// run, so the next line creates it anew.
std::int32_t comfce_log_count();
void comfce_log_set_count(std::int32_t count);

// Name written after the title line ("... created by <creator>"); empty by
// default, null clears it.
std::string comfce_log_creator();
void comfce_log_set_creator(const char* creator);

}  // namespace volm
