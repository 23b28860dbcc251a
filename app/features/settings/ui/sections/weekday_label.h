#pragma once

#include <QString>

class QObject;

// The day's name in the interface language of the screen `context` ("Monday" … "Sunday" in US
// English). The weekday is normalised first, so an unknown or empty value gives Monday's name.
QString weekdayLabel(const QObject *context, const QString &weekday);
