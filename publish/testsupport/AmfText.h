#pragma once
// AMF values as text, for tests that read what a client sent.
#include <string>

#include "publish/rtmpclient/AmfValue.h"

namespace publishtest {

// Numbers as %g, dates as "date:<milliseconds>", strings as they are, objects as
// {name:value,...}.
std::string DescribeAmf(const rtmpclient::AmfValue& value);

}  // namespace publishtest
