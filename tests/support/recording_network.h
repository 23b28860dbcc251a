#pragma once

#include "platform/backend/http_network.h"

#include <QStringList>

// The network of a client that sends over connections of its own (the bounded client's calls of the
// backend's functions): every request is sent as usual and noted by its path, and so is every
// request given up before its answer ended (cancelled, timed out, or over its limits).
//
//     PRecordingNetwork network;
//     boundedHttpClientProvider.overrideWithValue(std::make_shared<PBoundedHttpClient>(
//         PBoundedHttpClient::Defaults{}, &network));
//     … network.sent.count(u"/functions/v1/dashboard-issue-theme"_s)
class PRecordingNetwork : public PHttpNetwork
{
public:
    PRecordingNetwork()
    {
        connect(this, &PHttpNetwork::requestSent, this, [this](const QUrl &url) { sent.append(url.path()); });
        connect(this, &PHttpNetwork::requestAbandoned, this, [this](const QUrl &url) { givenUp.append(url.path()); });
    }

    QStringList sent;
    QStringList givenUp;

    void clear()
    {
        sent.clear();
        givenUp.clear();
    }
};
