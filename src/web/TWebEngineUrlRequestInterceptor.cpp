/*
 * Leaves each request's info untouched, so this interceptor blocks and redirects nothing.
 */
#include "web/TWebEngineUrlRequestInterceptor.h"

TWebEngineUrlRequestInterceptor::TWebEngineUrlRequestInterceptor(QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
}

void TWebEngineUrlRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo&) {}
