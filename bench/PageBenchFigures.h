#pragma once

#include "widgets/TPageSelectWidget.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

// The figures the page benchmarks share.
namespace PageBenchFigures {
inline double Ms(const QElapsedTimer& clock)
{
    return clock.nsecsElapsed() / 1e6;
}

// A paged view's page change up to its grab(): page 2, then back to 1, the slower counted.
template <class TView> double PageChange(TView* view)
{
    QElapsedTimer clock;
    clock.start();
    view->PageSelector()->SetCurrentPage(2);
    view->grab();
    const double forth = Ms(clock);
    clock.restart();
    view->PageSelector()->SetCurrentPage(1);
    view->grab();
    return std::max(forth, Ms(clock));
}
} // namespace PageBenchFigures
