// Points XDG_CONFIG_HOME at a fresh temporary folder for one test function,
// so the windows read and write a settings suite of their own.
#pragma once

#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <memory>

class TemporarySettings {
public:
    TemporarySettings() : dir_(std::make_unique<QTemporaryDir>()) {
        QVERIFY(dir_->isValid());
        ::setenv("XDG_CONFIG_HOME", QFile::encodeName(dir_->filePath("config")).constData(), 1);
    }
    ~TemporarySettings() { ::unsetenv("XDG_CONFIG_HOME"); }

    QString path(const QString& name) const { return dir_->filePath(name); }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};
