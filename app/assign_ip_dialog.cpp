/*
 * Models the Assign IP dialog as plain strings and flags. A request is loaded into an
 * assign_ip_form, edits are read back through control_value, and OK runs check_assign_ip_fields,
 * then the same-subnet question, then store. Every address text passes through parse_dotted and
 * dotted_text, so what reaches the request is reprinted dotted text. store runs only after the
 * rules pass and any question is accepted, so the request is left as it was for every other
 * result.
 */
#include "app/assign_ip_dialog.h"

#include <cstring>

#include "app/ip_rules.h"
#include "app/local_subnet.h"

namespace volm {
namespace {

constexpr ipv4_octets no_address{0, 0, 0, 0};
constexpr ipv4_octets all_ones{255, 255, 255, 255};

// The value of an address control: blank reads as 0.0.0.0; none for text
// that is not a dotted address.
std::optional<ipv4_octets> control_value(const std::string& text) {
  if (text.empty()) return no_address;
  ipv4_octets a;
  if (!parse_dotted(text, &a)) return std::nullopt;
  return a;
}

// What the dialog loads into an address control: blank for a text the
// conversion rejects, and for 255.255.255.255, which is that conversion's
// error value.
std::string loaded_text(const std::string& text) {
  ipv4_octets a;
  // The text is reprinted from its parsed octets instead of being copied, so the control shows
  // dotted_text's form of the address.
  if (!parse_dotted(text, &a) || a == all_ones) return {};
  return dotted_text(a);
}

bool needs_subnet_question(const assign_ip_form& form, const subnet_test& on_subnet) {
  if (form.automatic) return false;
  ipv4_octets address = control_value(form.address).value_or(no_address);
  ipv4_octets mask = control_value(form.mask).value_or(no_address);
  std::uint32_t addr = network_from_octets(address);
  std::uint32_t mask_value = network_from_octets(mask);
  // A supplied test replaces the system lookup; only an answer of exactly 1 asks the question, so
  // 0 and any error code let OK go on without asking.
  int answer = on_subnet ? on_subnet(addr, mask_value) : on_local_subnet(addr, mask_value);
  return answer == 1;
}

void store(const assign_ip_form& form, assign_ip_request* req) {
  req->automatic = form.automatic;
  req->address = dotted_text(control_value(form.address).value_or(no_address));
  req->mask = dotted_text(control_value(form.mask).value_or(no_address));
  req->gateway = dotted_text(control_value(form.gateway).value_or(no_address));
  std::uint8_t mac[MAC_BYTES];
  // Only the first MAC_BYTES bytes are overwritten, so the trailing bytes of the request's mac
  // array stay as loaded; outside by-MAC mode the loaded MAC is kept whole.
  if (form.by_mac && parse_mac_text(form.mac_text, mac)) {
    std::memcpy(req->mac.data(), mac, MAC_BYTES);
  }
}

}  // namespace

assign_ip_form assign_ip_form_load(const assign_ip_request& req) {
  assign_ip_form form;
  form.automatic = req.automatic;
  form.address = loaded_text(req.address);
  form.mask = loaded_text(req.mask);
  form.gateway = loaded_text(req.gateway);
  form.mac_text = mac_text(req.mac.data());
  form.by_mac = req.by_mac;
  return form;
}

bool fixed_fields_enabled(const assign_ip_form& form) { return !form.automatic; }
bool mac_field_enabled(const assign_ip_form& form) { return form.by_mac; }

void fill_mask_by_class(assign_ip_form& form) {
  // Any text at all, even one that does not parse, counts as the user's choice and blocks the
  // fill.
  if (!form.mask.empty()) return;
  std::optional<ipv4_octets> address = control_value(form.address);
  if (!address) return;
  std::optional<ipv4_octets> mask = class_mask_for((*address)[0]);
  if (mask) form.mask = dotted_text(*mask);
}

std::optional<shell_message> assign_ip_check_message(assign_ip_check check) {
  switch (check) {
    case assign_ip_check::invalid_address:
      return invalid_address_message();
    case assign_ip_check::invalid_mask:
      return invalid_mask_message();
    case assign_ip_check::invalid_gateway:
      return invalid_gateway_message();
    case assign_ip_check::invalid_mac:
      return invalid_mac_message();
    case assign_ip_check::ok:
    case assign_ip_check::declined:
      break;
  }
  return std::nullopt;
}

assign_ip_check check_assign_ip_fields(const assign_ip_form& form) {
  std::optional<ipv4_octets> address = control_value(form.address);
  // The mask rule needs the parsed address, so the address is judged first; this order also
  // decides which message is shown when several fields are bad.
  if (!address || !address_rule_ok(*address)) return assign_ip_check::invalid_address;
  std::optional<ipv4_octets> mask = control_value(form.mask);
  if (!mask || !mask_rule_ok(*mask, *address)) return assign_ip_check::invalid_mask;
  std::optional<ipv4_octets> gateway = control_value(form.gateway);
  if (!gateway || !gateway_rule_ok(*gateway)) return assign_ip_check::invalid_gateway;
  std::uint8_t mac[MAC_BYTES];
  // The MAC text is parsed only in by-MAC mode; the buffer just receives the parse and is then
  // dropped.
  if (form.by_mac && !parse_mac_text(form.mac_text, mac)) return assign_ip_check::invalid_mac;
  return assign_ip_check::ok;
}

assign_ip_check confirm_assign_ip(const assign_ip_form& form, assign_ip_request* req,
                                  const ask_question& ask, const subnet_test& on_subnet) {
  assign_ip_check check = check_assign_ip_fields(form);
  if (check != assign_ip_check::ok) return check;
  if (needs_subnet_question(form, on_subnet)) {
    const std::string entered = dotted_text(control_value(form.address).value_or(no_address));
    // A missing ask callback counts as a refusal, so without a way to ask, an address that raises
    // the question is never stored.
    if (!ask || !ask(not_on_local_subnet_question(entered))) return assign_ip_check::declined;
  }
  store(form, req);
  return assign_ip_check::ok;
}

}  // namespace volm
