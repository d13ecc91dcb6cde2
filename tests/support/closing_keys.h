// The keys that close a desktop window, as the rows of a Qt Test data table
// with one column, "keys". Both windows answer to them.
#pragma once

#include <QKeySequence>
#include <QtTest>

inline void addClosingKeyRows() {
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape);
    QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W);
}
