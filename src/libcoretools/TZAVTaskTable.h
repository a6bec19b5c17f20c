#pragma once

#include <QObject>
#include <QtGlobal>
#include <map>

// The task records of a transfer manager: ids 1, 2, 3 ... never reused, a record per task
// object (ordered by object identity) and the byte counts summed over all tasks. TInfo has an
// int nID and the three counts named by the pointers: as last reported, total, and the count
// already added to the aggregate.
template <typename TInfo, qint64 TInfo::*Done, qint64 TInfo::*Total, qint64 TInfo::*Last> class TZAVTaskTable
{
public:
    int Add(QObject* task, TInfo info)
    {
        info.nID = ++m_lastId;
        m_records[task] = info;
        return info.nID;
    }

    TInfo* Find(QObject* task)
    {
        auto it = m_records.find(task);
        return it == m_records.end() ? nullptr : &it->second;
    }

    // The first task, in table order, whose record passes test; null when none does.
    template <typename TTest> QObject* FindIf(TTest test) const
    {
        for (const auto& entry : m_records) {
            if (test(entry.second))
                return entry.first;
        }
        return nullptr;
    }

    QObject* FindId(int id) const
    {
        return FindIf([id](const TInfo& info) { return info.nID == id; });
    }

    QObject* First() const { return m_records.empty() ? nullptr : m_records.begin()->first; }

    // Takes a task's report into the aggregates; false for a task without a record.
    bool Progress(QObject* task, qint64 done, qint64 total)
    {
        TInfo* info = Find(task);
        if (!info)
            return false;
        if (info->*Last == 0)
            m_total += total;
        m_done += done - info->*Last;
        info->*Last = done;
        info->*Done = done;
        info->*Total = total;
        return true;
    }

    bool Drop(QObject* task)
    {
        auto it = m_records.find(task);
        if (it == m_records.end())
            return false;
        m_done -= it->second.*Done;
        m_total -= it->second.*Total;
        m_records.erase(it);
        if (m_records.empty())
            m_done = m_total = 0;
        return true;
    }

    template <typename TVisit> void ForEach(TVisit visit) const
    {
        for (const auto& entry : m_records)
            visit(entry.first, entry.second);
    }

    bool IsEmpty() const { return m_records.empty(); }
    qint64 DoneBytes() const { return m_done; }
    qint64 TotalBytes() const { return m_total; }

private:
    int m_lastId = 0;
    std::map<QObject*, TInfo> m_records;
    qint64 m_done = 0;
    qint64 m_total = 0;
};
