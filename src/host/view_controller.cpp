#include "view_controller.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings_suite.h"

namespace brindle::host {

ViewController::ViewController(QWidget* parent) : QWidget(parent) {
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(kMinimumPosition, kMaximumPosition);
    slider->setSingleStep(1);
    slider->setPageStep(2);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(10);
    slider->setValue(kInitialPosition);
    slider->setMinimumWidth(280);
    slider->setAccessibleName(tr("Match strength"));
    strengthSlider = slider;

    auto* caption = new QLabel(tr("Match &strength:"), this);
    caption->setBuddy(slider);

    inEffect_ = new QLabel(this);
    inEffect_->setMinimumWidth(170);
    inEffect_->setWordWrap(true);
    inEffect_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* low = new QLabel(QStringLiteral("0.05"), this);
    auto* high = new QLabel(QStringLiteral("2.0"), this);
    high->setAlignment(Qt::AlignRight);

    auto* explanation = new QLabel(
        tr("Raise the strength to accept looser matches between a movie and a recording; "
           "lower it to accept only close ones (too low misses true matches). "
           "0.5 is a good start."),
        this);
    explanation->setWordWrap(true);

    keepCameraAudio_ = new QCheckBox(tr("&Keep the camera's own sound as a second track"), this);
    keepCameraAudio_->setToolTip(tr("A guide for editing, and a backup where the recorder missed something"));
    keepCameraAudio_->setChecked(
        settings::SettingsSuite().boolForKey(settings::kKeepCameraAudioKey).value_or(false));

    help_ = new QPushButton(tr("&Help"), this);
    help_->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(caption, 0, 0, 1, 2);
    grid->addWidget(slider, 1, 0, 1, 2);
    grid->addWidget(inEffect_, 1, 2);
    grid->addWidget(low, 2, 0);
    grid->addWidget(high, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(12);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(help_);

    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addSpacing(6);
    column->addWidget(explanation);
    column->addSpacing(6);
    column->addWidget(keepCameraAudio_);
    column->addStretch(1);
    column->addLayout(buttons);

    // valueChanged covers mouse, wheel and keys; a click that releases the
    // handle where it was still counts as choosing that value.
    connect(slider, &QSlider::valueChanged, this, &ViewController::setStrengthAction);
    connect(slider, &QSlider::sliderReleased, this, &ViewController::setStrengthAction);
    connect(keepCameraAudio_, &QCheckBox::toggled, this, &ViewController::setKeepCameraAudioAction);
    connect(help_, &QPushButton::clicked, this, &ViewController::helpRequested);

    showStrengthInEffect();
}

void ViewController::setStrengthAction() {
    if (!strengthSlider) return;
    const double value = strengthAt(strengthSlider->value());
    const settings::Status stored =
        settings::SettingsSuite().setDouble(value, settings::kStrengthKey);
    if (!stored.ok()) {
        inEffect_->setText(tr("Not saved: %1").arg(QString::fromStdString(stored.error)));
        return;
    }
    showStrengthInEffect();
}

void ViewController::setKeepCameraAudioAction(bool keep) {
    const settings::Status stored = settings::SettingsSuite().setBool(keep, settings::kKeepCameraAudioKey);
    if (!stored.ok()) inEffect_->setText(tr("Not saved: %1").arg(QString::fromStdString(stored.error)));
}

void ViewController::showStrengthInEffect() {
    const auto stored = settings::SettingsSuite().doubleForKey(settings::kStrengthKey);
    if (stored) {
        inEffect_->setText(tr("In effect: %1").arg(QString::number(*stored)));
    } else {
        inEffect_->setText(tr("Matching is off until you choose a strength."));
    }
}

}  // namespace brindle::host
