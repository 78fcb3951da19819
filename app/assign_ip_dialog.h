// The Assign IP dialog without a toolkit: the values its controls hold, how
// they are loaded from a request, the enabling and mask-fill rules, and what
// OK does (the rules in order, the same-subnet question, storing back). The
// desktop view binds its controls to assign_ip_form; the command line fills
// one from its options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/assign_ip_messages.h"
#include "app/assign_ip_request.h"

namespace volm {

// The MAC edit field takes at most this many characters.
inline constexpr std::size_t MAC_EDIT_LIMIT = 20;

// What the controls hold. An empty address text is a blank address control
// and reads as 0.0.0.0, as the address control itself reports a blank one;
// any other text must be exactly four dotted numbers 0-255 or it fails the
// rule of its field (so typed garbage gets that field's message).
struct assign_ip_form {
  bool automatic = false;  // "Obtain an IP address automatically" selected
  std::string address;
  std::string mask;
  std::string gateway;
  std::string mac_text;
  bool by_mac = false;  // the MAC field is editable and checked
};

// The dialog's start: the automatic choice, the three addresses (an address
// that is not a dotted address or is 255.255.255.255 starts blank), and the
// MAC as twelve hexadecimal digits.
assign_ip_form assign_ip_form_load(const assign_ip_request& req);

// The address, mask and gateway controls are enabled only for fixed values.
bool fixed_fields_enabled(const assign_ip_form& form);
bool mac_field_enabled(const assign_ip_form& form);

// Leaving the address control: a blank mask takes the class mask of the
// address's first number (none for a first number outside the classes).
// A mask that holds anything, 0.0.0.0 included, is left alone.
void fill_mask_by_class(assign_ip_form& form);

// What pressing OK came to.
enum class assign_ip_check {
  ok,               // request stored, dialog closes with 1
  invalid_address,  // "Invalid IP address."
  invalid_mask,     // "Invalid subnet mask."
  invalid_gateway,  // "Invalid Gateway address."
  invalid_mac,      // "Invalid MAC address."
  declined,         // the same-subnet question was not answered OK
};

// The message box of a failed rule; none for ok and declined.
std::optional<shell_message> assign_ip_check_message(assign_ip_check check);

// Rules 1-4 in order (address, mask, gateway, MAC when by MAC); the first
// that fails decides. They hold whether or not automatic is chosen.
assign_ip_check check_assign_ip_fields(const assign_ip_form& form);

// Asks the question; true when the user chose OK.
using ask_question = std::function<bool(const shell_message& question)>;
// on_local_subnet(addr, mask), both in network order: 0 / 1 / error code.
using subnet_test = std::function<int(std::uint32_t addr, std::uint32_t mask)>;

// OK: the rules; then, for fixed values whose address is on no local subnet
// (the test answers exactly 1), the same-subnet question; then the form is
// stored into *req (automatic, the addresses as "%d.%d.%d.%d", and when by
// MAC the typed MAC over the first six mac bytes). *req is untouched unless
// the result is ok. A null subnet test takes the system's interfaces.
assign_ip_check confirm_assign_ip(const assign_ip_form& form, assign_ip_request* req,
                                  const ask_question& ask, const subnet_test& on_subnet = {});

}  // namespace volm
