#pragma once
// The positional reading of a status object: "level", "code", "description" (a second one
// replaces the first) and "ex" with its "code" and "redirect", each only at its place. A property
// out of place ends the matching; texts not read stay null.
#include "publish/rtmpclient/AmfBuffer.h"
#include "publish/rtmpclient/PyrelString.h"

namespace rtmpclient {

struct StatusProperties {
  PyrelString level;
  PyrelString code;
  PyrelString description;
  // Kept only when ex.code is 302.
  PyrelString redirect;
};

// Reads a marker (a null is passed over) and, when it starts an object, its properties by
// position. withEx reads the fourth and fifth places too.
StatusProperties readStatusProperties(AmfBuffer& buffer, bool withEx);

}  // namespace rtmpclient
