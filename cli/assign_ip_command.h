// `volmctl assign-ip`: gives a unit new IP settings the way the desktop
// program does for the selected row (or, with --mac, "Assign IP by MAC").
#pragma once

#include <cstdio>
#include <string>

#include "protocol/device_record.h"
#include "protocol/device_search.h"

namespace volm {

struct assign_ip_command_options {
  std::string unit_ip;  // the unit as the search lists it
  std::string mac;      // "Assign IP by MAC" instead
  bool dhcp = false;
  std::string ip, mask, gateway;
  bool yes = false;  // answers the same-subnet question with OK
  bool json = false;
};

// Exit statuses of the command.
inline constexpr int ASSIGN_EXIT_OK = 0;
inline constexpr int ASSIGN_EXIT_FAILED = 1;
inline constexpr int ASSIGN_EXIT_INVALID = 2;   // a rule of the dialog refused the input
inline constexpr int ASSIGN_EXIT_DECLINED = 3;  // the same-subnet question was not confirmed

// What assign-ip does for a unit a search has already found (the options'
// unit_ip and mac are not looked at), without printing a result or
// searching afterwards: the exit status, and why when it is not 0.
int assign_ip_to_found_unit(const device_record& rec, const assign_ip_command_options& options,
                            std::FILE* err, std::string* why);

int run_assign_ip_command(const assign_ip_command_options& options, const search_config& config,
                          std::FILE* out, std::FILE* err, std::FILE* in);

}  // namespace volm
