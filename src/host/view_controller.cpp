/*
 * Builds the settings controls and keeps them in step with the stored values. A choice by the user
 * runs through a slot into SettingsSuite; for the strength, storeStrength then calls
 * showStrengthInEffect, which reads the settings back, so the controls follow what is stored and
 * not what was clicked. That refresh moves the same controls whose signals trigger storing, so it
 * has to block them. The readout label is shared: it shows the strength in effect and also the
 * message when a store fails.
 */
#include "view_controller.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <optional>

#include "settings_suite.h"

namespace brindle::host {
namespace {

QString shown(double strength) { return QString::fromStdString(scaleText(strength)); }

// What the extension will do with the stored value, in the readout's words.
QString inEffectText(const std::optional<double>& stored) {
    // The order of the tests picks the wording: -1 is also off the scale, but must be reported as
    // matching nothing. Past that test, 0.02 or 2.5 is in effect although the slider cannot show
    // it.
    if (!stored) return ViewController::tr("Matching is off: no strength chosen yet.");
    if (*stored <= 0) {
        return ViewController::tr("Matching is off: the stored strength, %1, matches nothing.")
            .arg(shown(*stored));
    }
    if (!onScale(*stored)) {
        return ViewController::tr("In effect: %1, outside the slider's range (%2 to %3).")
            .arg(shown(*stored), shown(kLowestStrength), shown(kHighestStrength));
    }
    return ViewController::tr("In effect: %1").arg(shown(*stored));
}

}  // namespace

ViewController::ViewController(QWidget* parent) : QWidget(parent) {
    auto* slider = new QSlider(Qt::Horizontal, this);
    // The slider counts whole steps, since QSlider holds integers; strengthAt turns them into
    // strengths. One key step is 0.05, a page step 0.1, and the ticks stand 0.5 apart.
    slider->setRange(kLowestPosition, kHighestPosition);
    slider->setSingleStep(1);
    slider->setPageStep(2);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(10);
    slider->setValue(kRecommendedPosition);
    slider->setMinimumWidth(280);
    slider->setAccessibleName(tr("Match strength"));
    strengthSlider = slider;

    auto* caption = new QLabel(tr("Match &strength:"), this);
    // The buddy makes the caption's mnemonic move the focus to the slider, as a label takes no
    // focus itself.
    caption->setBuddy(slider);

    inEffect_ = new QLabel(this);
    inEffect_->setMinimumWidth(170);
    inEffect_->setWordWrap(true);
    inEffect_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* low = new QLabel(shown(kLowestStrength), this);
    auto* high = new QLabel(shown(kHighestStrength), this);
    high->setAlignment(Qt::AlignRight);

    useRecommended_ = new QPushButton(tr("&Use %1 (recommended)").arg(shown(kRecommendedStrength)), this);
    useRecommended_->setAutoDefault(false);
    useRecommended_->setToolTip(tr("Stores %1 as the match strength; move the slider afterwards to change it")
                                    .arg(shown(kRecommendedStrength)));

    auto* explanation = new QLabel(
        tr("Raise the strength to accept looser matches between a movie and a recording; "
           "lower it to accept only close ones (too low misses true matches). "
           "%1 is a good start.")
            .arg(shown(kRecommendedStrength)),
        this);
    explanation->setWordWrap(true);

    keepCameraAudio_ = new QCheckBox(tr("&Keep the camera's own sound as a second track"), this);
    keepCameraAudio_->setToolTip(tr("A guide for editing, and a backup where the recorder missed something"));

    help_ = new QPushButton(tr("Help &Page"), this);
    help_->setAutoDefault(false);
    help_->setToolTip(tr("Opens the help page in your browser (F1)"));

    auto* grid = new QGridLayout;
    // Caption and slider span two equally stretched columns, so the low and high labels below them
    // sit under the slider's two ends. The third column holds the readout and, below it, the
    // button.
    grid->addWidget(caption, 0, 0, 1, 2);
    grid->addWidget(slider, 1, 0, 1, 2);
    grid->addWidget(inEffect_, 1, 2);
    grid->addWidget(low, 2, 0);
    grid->addWidget(high, 2, 1);
    grid->addWidget(useRecommended_, 2, 2, Qt::AlignLeft);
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
    connect(useRecommended_, &QPushButton::clicked, this, &ViewController::useRecommendedStrength);
    connect(keepCameraAudio_, &QCheckBox::toggled, this, &ViewController::setKeepCameraAudioAction);
    connect(help_, &QPushButton::clicked, this, &ViewController::helpRequested);

    // Replaces the provisional position set above with the stored state, and decides whether the
    // slider or the button is offered.
    showStrengthInEffect();
}

QWidget* ViewController::firstControl() const {
    if (strengthSlider && strengthSlider->isEnabled()) return strengthSlider;
    return useRecommended_;
}

void ViewController::setStrengthAction() {
    // While no usable strength is stored, the slider stands at the recommended position without
    // that being a choice, so an inactive slider must not store its value.
    if (!strengthSlider || !strengthSlider->isEnabled()) return;
    storeStrength(strengthAt(strengthSlider->value()));
}

void ViewController::useRecommendedStrength() {
    // Read before storing, because the refresh inside storeStrength may hide the button, and a
    // hidden widget loses the focus.
    const bool focused = useRecommended_->hasFocus();
    storeStrength(kRecommendedStrength);
    // The button disappears once a strength is stored; the keyboard moves on
    // to the slider instead of dropping out of the window.
    if (focused && strengthSlider && strengthSlider->isEnabled()) strengthSlider->setFocus();
}

void ViewController::storeStrength(double value) {
    const Status stored = settings::SettingsSuite().setDouble(value, settings::kStrengthKey);
    showStrengthInEffect();
    // Must come after the refresh, which writes the same label and would wipe the message out. The
    // slider has by then gone back to the value that is really stored.
    if (!stored.ok()) inEffect_->setText(tr("Not saved: %1").arg(QString::fromStdString(stored.error())));
}

void ViewController::setKeepCameraAudioAction(bool keep) {
    const Status stored = settings::SettingsSuite().setBool(keep, settings::kKeepCameraAudioKey);
    if (!stored.ok()) inEffect_->setText(tr("Not saved: %1").arg(QString::fromStdString(stored.error())));
}

void ViewController::showStrengthInEffect() {
    const settings::SettingsSuite suite;
    const std::optional<double> stored = suite.doubleForKey(settings::kStrengthKey);
    // False both when nothing is stored and when the value is off the scale; either way the slider
    // is inactive and the button shows.
    const bool usable = stored && onScale(*stored);
    inEffect_->setText(inEffectText(stored));
    {
        // Showing the stored value is not choosing one: nothing is stored here.
        const QSignalBlocker quiet(strengthSlider.data());
        strengthSlider->setEnabled(usable);
        // A stored 0.37 gives 7.4 and so position 7, while the readout still says 0.37. Without
        // the blocker, valueChanged would store 0.35 over it and call this method again.
        strengthSlider->setValue(usable ? nearestPosition(*stored) : kRecommendedPosition);
    }
    useRecommended_->setVisible(!usable);
    // Blocked for the same reason: toggled would write the setting back. An absent setting shows
    // as unchecked.
    const QSignalBlocker quiet(keepCameraAudio_);
    keepCameraAudio_->setChecked(suite.boolForKey(settings::kKeepCameraAudioKey).value_or(false));
}

}  // namespace brindle::host
