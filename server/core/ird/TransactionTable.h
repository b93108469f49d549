#pragma once
// The requests of one IRD connection that wait for a reply.
#include "TTransactionTable.h"

namespace IRD {

class IRDResponder;

using TransactionTable = RTMP::TTransactionTable<IRDResponder>;

} // namespace IRD
