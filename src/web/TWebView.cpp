/*
 * Constructor and destructor of the abstract view; engines supply the rest.
 */
#include "web/TWebView.h"

TWebView::TWebView(QWidget* parent) : QWidget(parent) {}

TWebView::~TWebView() = default;
