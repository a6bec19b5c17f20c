/*
 * Puts a label in the top row of a grid and five buttons below it, each wired to its own slot. The
 * slots have empty bodies and Load ignores its URL, so the page looks the same whatever opens it.
 */
#include "ui/TTestWidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

TTestWidget::TTestWidget(QWidget* parent) : TStackedChildWidget(parent)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    auto* label = new QLabel(QStringLiteral("testWidget"), this);
    label->setObjectName(QStringLiteral("testWidget"));
    layout->addWidget(label, 0, 0);
    // Button i + 1 is wired to handlers[i], so this list and the loop's bound of 5 have to change
    // together.
    void (TTestWidget::*handlers[])() = {&TTestWidget::OnBtn1Clicked, &TTestWidget::OnBtn2Clicked,
                                         &TTestWidget::OnBtn3Clicked, &TTestWidget::OnBtn4Clicked,
                                         &TTestWidget::OnBtn5Clicked};
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("test%1").arg(i + 1);
        auto* button = new QPushButton(name, this);
        button->setObjectName(name);
        layout->addWidget(button, 1, i);
        connect(button, &QPushButton::clicked, this, handlers[i]);
    }
}

void TTestWidget::Load(const QUrl& url)
{
    Q_UNUSED(url);
}
