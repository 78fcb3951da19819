// The texts around the device list for a fleet: the filter, how many units
// it shows, the search's progress, copying and the CSV export.
#pragma once

#include <string>

#include "app/assign_ip_messages.h"

namespace volm {

// The hint in the empty filter field.
std::u16string filter_hint_text();
// "%d of %d shown" for the status bar while a filter hides units.
std::u16string filter_count_text(int shown, int found);
// The search's progress: the time left of the reply window, then the
// connection tests of the units that answered.
std::u16string search_progress_text(unsigned elapsed_ms, unsigned window_ms);
// The same with the number of units heard so far during the reply window.
std::u16string search_progress_text(unsigned elapsed_ms, unsigned window_ms, std::size_t heard);
// "%s copied to the clipboard."
std::u16string copied_text(const std::u16string& what);
// "%d unit(s) exported to %s."
std::u16string exported_text(int units, const std::u16string& file);
// "The list could not be written to %s." (Error)
shell_message export_failed_message(const std::u16string& file);
// The file name the export suggests, and the title of its file chooser.
std::u16string export_file_name();
std::u16string export_dialog_title();

}  // namespace volm
