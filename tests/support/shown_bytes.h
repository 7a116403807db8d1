// Bytes made readable in a test's expectations and failure messages.
#pragma once

#include <string>
#include <string_view>

#include "console/key.h"

namespace plixen::test {

// Printable bytes as they are, all others (the blank included) as <hex>:
// "a<1b>[5~".
std::string shown(std::string_view bytes);

// A key as the PC's keyboard buffer holds it, shown as above: the
// character, or code 0 and the scan code for an extended key ("<00>I" for
// PgUp); "" for no key.
std::string shown(Key key);

}  // namespace plixen::test
