// A walk through a list and the lists nested in it, without recursion.
#pragma once

#include <cstddef>
#include <memory>

#include "Changes/ChangeList.h"

// What one operation does at one list. The walk calls Begin, goes through the nested lists in turn until one fails, and
// calls End. The visits that are under way are kept on the heap, since a cascade nests one level deeper for each of its
// generations and a task's stack is small.
class ListVisit {
public:
    virtual ~ListVisit() = default;
    ListVisit(const ListVisit&) = delete;
    ListVisit& operator=(const ListVisit&) = delete;

    // Runs this visit, with all those below it, and answers its result.
    HRESULT Walk();

protected:
    explicit ListVisit(ChwsChangeList& list);

    // Deals with the list's own records. A failure skips the nested lists.
    virtual HRESULT Begin() = 0;

    // The same operation on a nested list: a visit for one of ours, and a call for another module's.
    virtual std::unique_ptr<ListVisit> VisitOwn(ChwsChangeList& nested) = 0;
    virtual HRESULT CallForeign(ChwsCompositeChange& nested) = 0;

    // Is given the result of the nested list at that position. What it answers is the result so far.
    virtual HRESULT AfterNested(size_t /*position*/, HRESULT result) { return result; }

    // Turns the result so far into the visit's own. It is called once if Begin has called RequireEnd, and else not at
    // all. When an exception passes, it is given E_FAIL.
    virtual HRESULT End(HRESULT result) { return result; }
    void RequireEnd() { m_EndRequired = true; }

    ChwsChangeList& m_List;
    ChangeSnapshot m_Changes;  // Begin may rearrange the nested lists.

private:
    bool HasNext() const { return Succeeded(m_Result) && m_Next < m_Changes.composites.size(); }
    void Advance(HRESULT nestedResult);
    HRESULT Finish(HRESULT result);
    void Abandon() noexcept;

    size_t m_Next = 0;
    HRESULT m_Result = S_OK;
    bool m_EndRequired = false;
};

// Calls `call` for each record up to the first failure, and answers the last answer, or `result` if there is no record.
template <typename Call>
HRESULT ForEachUntilFailure(const ChangeSnapshot::Records& records, HRESULT result, Call call) {
    for (auto record = records.begin(); record != records.end() && Succeeded(result); ++record) result = call(**record);
    return result;
}
