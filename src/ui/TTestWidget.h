#pragma once

#include "widgets/TStackedChildWidget.h"

// The page "test": a label and five buttons that do nothing; only a link from outside opens it.
class TTestWidget : public TStackedChildWidget
{
    Q_OBJECT
public:
    explicit TTestWidget(QWidget* parent = nullptr);

    void Load(const QUrl& url) override;

public slots:
    void OnBtn1Clicked() {}
    void OnBtn2Clicked() {}
    void OnBtn3Clicked() {}
    void OnBtn4Clicked() {}
    void OnBtn5Clicked() {}
};
