// The keystroke table of the address entry: from an address control holding
// `start` ("" = blank) and entered by Tab (first field selected), the keys
// give `expected`. The model test and the test of the desktop control walk
// the same table, so both are held to one behaviour.
//
// Keys: characters are typed as they are; {bs} {del} {left} {right} {home}
// {end} are those keys; {paste:TEXT} pastes TEXT.
#pragma once

namespace volm {

struct ip_entry_case {
  const char* name;
  const char* start;
  const char* keys;
  const char* expected;
};

inline constexpr ip_entry_case IP_ENTRY_CASES[] = {
    // A full address typed over the one filled in.
    {"over: short last number", "10.200.1.20", "10.200.1.50", "10.200.1.50"},
    {"over: one-digit numbers", "10.200.1.20", "192.168.0.7", "192.168.0.7"},
    {"over: two-digit numbers", "10.200.1.20", "172.16.5.9", "172.16.5.9"},
    {"over: three digits then dot", "10.200.1.20", "192.168.100.200", "192.168.100.200"},
    {"over: no dots", "10.200.1.20", "192168001002", "192.168.1.2"},
    {"over: blanks as separators", "10.200.1.20", "192 168 0 7", "192.168.0.7"},
    // The same from a blank control.
    {"blank: short last number", "", "10.200.1.50", "10.200.1.50"},
    {"blank: one-digit numbers", "", "192.168.0.7", "192.168.0.7"},
    {"blank: two-digit numbers", "", "172.16.5.9", "172.16.5.9"},
    {"blank: no dots", "", "192168001002", "192.168.1.2"},
    {"blank: dot in an empty field does nothing", "", "10..5", "10.5.0.0"},
    {"blank: leading dot does nothing", "", ".5", "5.0.0.0"},
    {"blank: only digits stand in a number", "", "1a2-3", "123.0.0.0"},
    // Clamping.
    {"above 255 becomes 255", "", "300", "255.0.0.0"},
    {"clamped, then the dot is swallowed", "", "300.1.2.3", "255.1.2.3"},
    {"clamped in the last field", "10.200.1.20", "{end}{bs}{bs}999", "10.200.1.255"},
    // Backspace and Delete.
    {"backspace in an empty field goes back", "", "12.{bs}{bs}5", "15.0.0.0"},
    {"backspace at the start goes back", "", "1.2{left}{bs}3", "13.2.0.0"},
    {"backspace over the whole last number", "10.200.1.20", "{end}{bs}{bs}9", "10.200.1.9"},
    {"backspace on the selection empties the field", "10.200.1.20", "{bs}7", "7.200.1.20"},
    {"delete after the caret", "10.200.1.20", "{left}{del}", "0.200.1.20"},
    {"delete at the end of a field does nothing", "10.200.1.20", "{right}{left}{end}{del}", "10.200.1.20"},
    // Walking the fields.
    {"right enters the next field selected", "10.200.1.20", "{right}{right}7", "10.200.7.20"},
    {"left enters the field before selected", "10.200.1.20", "{end}{left}{left}{left}5", "10.200.5.20"},
    {"home puts the caret before the first digit", "10.200.1.20", "{end}{home}1", "110.200.1.20"},
    {"end puts the caret after the last digit", "10.200.1.20", "{end}5", "10.200.1.205"},
    {"a full field at its end passes the digit on", "192.168.1.20", "{home}{right}{right}{right}9", "192.9.1.20"},
    // Pasting.
    {"paste fills all four fields", "", "{paste:10.0.0.7}", "10.0.0.7"},
    {"paste with blanks around it", "10.200.1.20", "{paste:  172.16.5.9 \n}", "172.16.5.9"},
    {"paste into a later field fills all four", "10.200.1.20", "{right}{right}{paste:192.168.1.2}", "192.168.1.2"},
    {"paste clamps a number above 255", "", "{paste:10.0.0.300}", "10.0.0.255"},
    {"paste of digits types them", "10.200.1.20", "{paste:55}", "55.200.1.20"},
    {"paste of no address is refused", "10.200.1.20", "{paste:10.0.0}", "10.200.1.20"},
    {"paste of text is refused", "10.200.1.20", "{paste:abc}", "10.200.1.20"},
};

}  // namespace volm
