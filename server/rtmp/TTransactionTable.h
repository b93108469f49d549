#pragma once
// The requests of one connection that wait for a reply: transaction id to the command name and
// the handler that sent it. Ids count from 1, and from 1 again once the table is empty. RTMP's
// outgoing connections and IRD connections keep one each, with their own handler type.
#include <cstdint>
#include <map>
#include <string>

namespace RTMP {

template <class Handler>
class TTransactionTable {
public:
    static constexpr uint32_t kMaxNameLength = 259;

    struct Record {
        std::string name;
        Handler* handler = nullptr;
    };

    // The new id under which the request is recorded (its name cut to kMaxNameLength).
    uint32_t Add(const std::string& name, Handler* handler)
    {
        uint32_t id = m_next++;
        // Skips 0 (no transaction) and ids still waiting after the counter wrapped.
        while (id == 0 || m_records.count(id) != 0)
            id = m_next++;
        m_records[id] = Record{name.substr(0, kMaxNameLength), handler};
        return id;
    }
    // Removes and returns the record; false when the id is not held.
    bool Take(uint32_t id, Record& record)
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
    size_t Size() const { return m_records.size(); }

private:
    std::map<uint32_t, Record> m_records;
    uint32_t m_next = 1;
};

} // namespace RTMP
