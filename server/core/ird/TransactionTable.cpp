#include "TransactionTable.h"

namespace IRD {

uint32_t TransactionTable::Add(const std::string& name, IRDResponder* handler)
{
    uint32_t id = m_next++;
    // Skips 0 (no transaction) and ids still waiting after the counter wrapped.
    while (id == 0 || m_records.count(id) != 0)
        id = m_next++;
    m_records[id] = Record{name.substr(0, kMaxNameLength), handler};
    return id;
}

bool TransactionTable::Take(uint32_t id, Record& record)
{
    auto found = m_records.find(id);
    if (found == m_records.end())
        return false;
    record = found->second;
    m_records.erase(found);
    if (m_records.empty())
        m_next = 1;
    return true;
}

} // namespace IRD
