// The number field: an edit control subclassed so that it takes only the
// characters of its number type, marks a value out of bounds, and clamps
// and formats its text when it loses the focus or Enter is pressed.
#pragma once

#include <windows.h>

#include "app/number_field.h"

namespace volm {

// Turns the edit into a number field; the record lives as long as the edit.
void number_edit_attach(HWND edit, const numedit_record& record);
// Shows the value (clamped) / reads the value (parsed and clamped).
void number_edit_set(HWND edit, numedit_value value);
numedit_value number_edit_get(HWND edit);
// Whether the text stands for a value out of bounds.
bool number_edit_invalid(HWND edit);

}  // namespace volm
