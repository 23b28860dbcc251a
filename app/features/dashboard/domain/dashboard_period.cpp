/*
 * Turns a dashboard period into its plain name and into a prefixed form for log lines.
 */
#include "app/features/dashboard/domain/dashboard_period.h"

using namespace Qt::StringLiterals;

namespace DashboardPeriodX {

QString name(DashboardPeriod period)
{
    switch (period) {
    case DashboardPeriod::daily:
        return u"daily"_s;
    case DashboardPeriod::weekly:
        return u"weekly"_s;
    case DashboardPeriod::monthly:
        return u"monthly"_s;
    // allTime leaves the switch and takes the final return, as does any value outside the four
    // cases.
    case DashboardPeriod::allTime:
        break;
    }
    return u"allTime"_s;
}

QString toText(DashboardPeriod period)
{
    return u"DashboardPeriod."_s + name(period);
}

} // namespace DashboardPeriodX
