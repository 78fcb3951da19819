/*
 * Builds the texts shown around the device list. Each one is looked up through tr_text with a
 * built-in English fallback and filled in by format_wide.
 */
#include "app/list_texts.h"

#include "app/wide_format.h"
#include "support/translate.h"

namespace volm {

std::u16string filter_hint_text() {
  return tr_text("Filter: IP, MAC, name, ID or note", u"Filter: IP, MAC, name, ID or note");
}

std::u16string filter_count_text(int shown, int found) {
  return format_wide(tr_text("%d of %d shown", u"%d of %d shown"), {shown, found});
}

// Seconds left round up: with a 10000 ms window and 9001 ms elapsed, (999 + 999) / 1000 gives 1 s.
// At or past the window the text switches to the connection tests.
std::u16string search_progress_text(unsigned elapsed_ms, unsigned window_ms) {
  if (elapsed_ms < window_ms) {
    const unsigned left_s = (window_ms - elapsed_ms + 999) / 1000;
    return format_wide(tr_text("Searching: %u s left", u"Searching: %u s left"), {left_s});
  }
  return tr_text("Testing the units that answered...", u"Testing the units that answered...");
}

// Past the window it falls back to the two-argument form, so the heard count is no longer shown
// once the tests begin.
std::u16string search_progress_text(unsigned elapsed_ms, unsigned window_ms, std::size_t heard) {
  if (elapsed_ms < window_ms) {
    const unsigned left_s = (window_ms - elapsed_ms + 999) / 1000;
    return format_wide(
        tr_text("Searching: %u s left, %u unit(s) heard", u"Searching: %u s left, %u unit(s) heard"),
        {left_s, static_cast<unsigned>(heard)});
  }
  return search_progress_text(elapsed_ms, window_ms);
}

std::u16string copied_text(const std::u16string& what) {
  return format_wide(tr_text("%s copied to the clipboard.", u"%s copied to the clipboard."), {what});
}

std::u16string exported_text(int units, const std::u16string& file) {
  return format_wide(tr_text("%d unit(s) exported to %s.", u"%d unit(s) exported to %s."),
                     {units, file});
}

// The box parts are given in order: the text naming the file, the caption, the error icon and a
// single OK button.
shell_message export_failed_message(const std::u16string& file) {
  return {format_wide(tr_text("The list could not be written to %s.",
                              u"The list could not be written to %s."),
                      {file}),
          tr_text("Error", u"Error"), box_icon::error, box_buttons::ok};
}

// The suggested file name is fixed and not passed through the translation catalogue.
std::u16string export_file_name() { return u"volm-units.csv"; }

std::u16string export_dialog_title() { return tr_text("Export list", u"Export list"); }

}  // namespace volm
