// The Assign IP dialog (template IDD_ASSIGN_IP) on the toolkit-free
// assign_ip_form: IP-address controls for the three addresses, the
// automatic choice that disables them, the class mask filled when the
// address is left, and OK through confirm_assign_ip.
#pragma once

#include <windows.h>

#include <string>

#include "app/assign_ip_dialog.h"
#include "gui_win32/dialog_box.h"

namespace volm {

struct assign_ip_box_state final : dialog_state {
  assign_ip_box_state(assign_ip_request& r, subnet_test test) : request(r), on_subnet(std::move(test)) {}
  assign_ip_request& request;
  subnet_test on_subnet;  // none: the system's interfaces
  bool by_mac = false;
};

INT_PTR CALLBACK assign_ip_box_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// 1 for an accepted OK (the request then holds the dialog's values), 0
// for Cancel or close.
int run_assign_ip_box(HWND parent, assign_ip_request& request, const std::u16string& title,
                      const subnet_test& on_subnet = {});

// The address control's text: "" when blank, else "a.b.c.d" (a field left
// blank reads as 0).
std::string address_control_text(HWND control);
// Loads a text: blank for "" (or anything but four numbers 0-255).
void set_address_control_text(HWND control, const std::string& text);

}  // namespace volm
