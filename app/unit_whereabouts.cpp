/*
 * Looks a changed unit up by its MAC in the new search's list and turns what it finds into a
 * message-pane note. The row index is found by walking device_at from 0 until the record pointer
 * matches the one the MAC lookup returned. A missing unit, or one found at an address other than
 * the fixed one it was given, gives a red note. Otherwise the note names its address and status
 * and is not red. with_done puts the text of what was done in front of every note.
 */
#include "app/unit_whereabouts.h"

#include "app/device_list.h"
#include "app/device_rows.h"
#include "app/dialog_titles.h"
#include "app/wide_format.h"
#include "protocol/device_record.h"
#include "support/translate.h"

namespace volm {
namespace {

// Picks the sentence by the unit's status; any status other than online, in use or unreachable
// gets the plain "is now at" sentence.
std::u16string now_at_text(const std::u16string& name, const device_record& rec) {
  const std::u16string ip = rec.ip_text;
  switch (rec.status) {
    case STATUS_ONLINE:
      return format_wide(tr_text("%s is now at %s, online.", u"%s is now at %s, online."), {name, ip});
    case STATUS_IN_USE:
      return format_wide(tr_text("%s is now at %s, in use.", u"%s is now at %s, in use."), {name, ip});
    case STATUS_UNREACHABLE:
      return format_wide(tr_text("%s is now at %s, but cannot be reached from this PC.",
                                 u"%s is now at %s, but cannot be reached from this PC."),
                         {name, ip});
    default:
      return format_wide(tr_text("%s is now at %s.", u"%s is now at %s."), {name, ip});
  }
}

std::u16string with_done(const change_follow_up& change, const std::u16string& text) {
  // One space joins the two parts, e.g. "Serial settings written. X is now at 10.0.0.5."; an empty
  // done leaves the text alone.
  return change.done.empty() ? text : change.done + u" " + text;
}

}  // namespace

pane_note unit_whereabouts(shared_list* units, const change_follow_up& change, long* row) {
  *row = -1;
  const std::u16string new_address = from_utf8(change.new_address);
  // A null list counts as the unit not answering.
  const device_record* found = units ? find_unit_by_mac(units, change.mac.data()) : nullptr;
  if (!found) {
    // With no fixed address to name, the red note can only say the unit did not answer.
    if (new_address.empty()) {
      return {with_done(change, format_wide(tr_text("%s did not answer the search after the change.",
                                                    u"%s did not answer the search after the change."),
                                            {change.name})),
              true};
    }
    return {with_done(change, format_wide(tr_text("%s did not answer at its new address %s.",
                                                  u"%s did not answer at its new address %s."),
                                          {change.name, new_address})),
            true};
  }
  // Compares pointers, so found must be a record of this same list; the walk ends when device_at
  // returns null.
  for (long r = 0; const device_record* rec = device_at(units, r); ++r) {
    if (rec == found) {
      *row = r;
      break;
    }
  }
  // Named as it answered: an identity write may have renamed it.
  const std::u16string name = unit_name_and_mac(*found);
  if (!new_address.empty() && new_address != found->ip_text) {
    return {with_done(change,
                      format_wide(tr_text("%s did not answer at its new address %s; the search found "
                                          "it at %s.",
                                          u"%s did not answer at its new address %s; the search found "
                                          u"it at %s."),
                                  {name, new_address, std::u16string(found->ip_text)})),
            true};
  }
  return {with_done(change, now_at_text(name, *found)), false};
}

}  // namespace volm
