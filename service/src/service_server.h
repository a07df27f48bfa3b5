// The HTTP side of the demo service: answers GET and HEAD from the data folder
// with ranges, entity tags and cache headers, and streams file bodies without
// holding them in memory.
#pragma once

#include <QAbstractHttpServer>

#include <memory>

#include "service_state.h"

class ServiceServer : public QAbstractHttpServer
{
public:
    explicit ServiceServer(std::shared_ptr<ServiceState> state);
    ~ServiceServer() override; // drops every connection

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    std::shared_ptr<ServiceState> m_state;
};
