# Warnings are on for everything we compile and are kept clean.
# -Wnull-dereference is left out: with optimisation GCC 12 reports it for
# every std::vector sized at run time (its data() may be null when empty),
# in the standard headers as much as in ours, and never for a real fault.
add_compile_options(
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wcast-qual -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
  -Wmissing-declarations
)
