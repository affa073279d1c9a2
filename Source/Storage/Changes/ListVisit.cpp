/*
 * Runs one operation over a list and the lists nested in it, depth first, with a vector of visits
 * in place of the call stack. Walk begins a visit, descends while its result succeeds, finishes it
 * and hands the answer to the visit above through Advance.
 */
#include "Changes/ListVisit.h"

#include <utility>
#include <vector>

#include "Common/ScopeExit.h"

ListVisit::ListVisit(ChwsChangeList& list) : m_List(list), m_Changes(list.m_Table.Snapshot()) {}

HRESULT ListVisit::Walk() {
    std::vector<std::unique_ptr<ListVisit>> below;  // the innermost last
    const auto innermost = [&]() -> ListVisit& { return below.empty() ? *this : *below.back(); };
    const ScopeExit abandonTheUnfinished([&] {
        for (; !below.empty(); below.pop_back()) below.back()->Abandon();
        Abandon();
    });

    m_Result = Begin();
    for (;;) {
        ListVisit& visit = innermost();
        if (!visit.HasNext()) {
            const HRESULT result = visit.Finish(visit.m_Result);
            if (below.empty()) return result;
            // This destroys the visit that `visit` refers to, so its answer is taken first.
            below.pop_back();
            innermost().Advance(result);
            continue;
        }

        ChwsCompositeChange& nested = *visit.m_Changes.composites[visit.m_Next];
        if (nested.OwnList()) {
            ListVisit& next = *below.emplace_back(visit.VisitOwn(*nested.OwnList()));
            next.m_Result = next.Begin();
        } else {
            visit.Advance(visit.CallForeign(nested));
        }
    }
}

void ListVisit::Advance(HRESULT nestedResult) {
    m_Result = AfterNested(m_Next++, nestedResult);
}

HRESULT ListVisit::Finish(HRESULT result) {
    // The flag is cleared before End runs, so if End throws, Abandon does not call it a second
    // time.
    return std::exchange(m_EndRequired, false) ? End(result) : result;
}

void ListVisit::Abandon() noexcept {
    try {
        Finish(E_FAIL);
    } catch (...) {
        // The exception that is already on its way says what went wrong first.
    }
}
