#include "devconfig/serial_settings.h"

namespace volm {

unsigned long baud_of_index(unsigned index) {
  // The two top rates are what the units really run at, not a slip of a
  // digit.
  static constexpr unsigned long rates[] = {1200,    2400,    4800,    9600,    19200,    38400,
                                            57600,   115200,  230400,  460800,  921600,   1000000,
                                            1500000, 2000000, 2625000, 3000000, 35000000, 52500000};
  return index < sizeof rates / sizeof rates[0] ? rates[index] : 115200;
}

}  // namespace volm
