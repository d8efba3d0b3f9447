#pragma once

#include <QColor>

// The Material 3 colour scheme generated from the brand red 0xFFC5161D (tonal spot, contrast
// 0), for the roles the theme uses where the palette sets no colour of its own. The values
// are carried as constants: they were computed once with Material's reference colour
// utilities (version 0.3.0) for both brightnesses, see seed-colour-scheme.md in the shared
// reference folder of the project.
struct SeedColourScheme {
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor tertiary;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor outlineVariant;
    QColor inverseSurface;
    QColor inverseOnSurface;
    QColor inversePrimary;
    QColor shadow;

    static SeedColourScheme light();
    static SeedColourScheme dark();

    SeedColourScheme lerp(const SeedColourScheme& other, double t) const;

    friend bool operator==(const SeedColourScheme&, const SeedColourScheme&) = default;
};
