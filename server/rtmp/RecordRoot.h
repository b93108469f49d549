#pragma once
// The folder below which recordings go to "Apps/<application>/streams/": the program's folder
// unless set otherwise. Ends with '/'.
#include <string>

namespace RTMP {

std::string RecordRoot();
void SetRecordRoot(const std::string& folder);

} // namespace RTMP
