#pragma once

#include <QWebEngineUrlRequestInterceptor>

// The profile's request interceptor; requests pass unchanged.
class TWebEngineUrlRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    explicit TWebEngineUrlRequestInterceptor(QObject* parent = nullptr);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};
