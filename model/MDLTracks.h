#ifndef MODEL_MDLTRACKS_H
#define MODEL_MDLTRACKS_H

// The key tracks of each animated node kind, one table a kind and one row a
// track, in the order a binary record stores them. The reader, the animation
// builder and the animation pass expand the same rows:
//   X(tag, record track, animation track, reader's report or null, ...)
// The binary tag is the block's four characters; the record track is the
// parsed record's member (MDLTypes.h); the animation track is the member of
// the animation object (anim/Anim.h). Rows of kinds whose values the pass
// hands on (lights, emitters, ribbons) also carry, for the pass alone, the
// setter that takes the value, the track's default and the clamp put on the
// value first:
//   X(tag, record track, animation track, reader's report, setter, default, clamp,
//     text keyword, record's fixed value)
// The text keyword names the track in a text model, and the fixed value is the
// record's member a "static" block sets in place of the track; a row with no
// fixed value is a track only, and a null keyword is a row the text reader
// reads by a rule of its own.
// A visibility row's setter is the one the pass calls by that kind's own rule,
// before the other rows.

// Every node object: translation, rotation, scaling.
#define MDL_GENOBJECT_TRACKS(X)                                                             \
    X("KGTR", m_translationKeys, translation, "Could not read trans keys in gen object.\n") \
    X("KGRT", m_rotationKeys, rotation, "Could not read rot keys in gen object.\n")         \
    X("KGSC", m_scalingKeys, scaling, "Could not read scale keys in gen object.\n")

// The device's light takes no start and end of attenuation: the pass leaves
// those two tracks alone.
#define MDL_LIGHT_TRACKS(X)                                                                                           \
    X("KLAS", m_attenuationStartKeys, attenuationStart, "Error reading light attenstart keys.\n", Unanimated, 0.0f,   \
      ClampNone, "AttenuationStart", m_attenuationStart)                                                              \
    X("KLAE", m_attenuationEndKeys, attenuationEnd, "Error reading light attenend keys.\n", Unanimated, 0.0f,         \
      ClampNone, "AttenuationEnd", m_attenuationEnd)                                                                  \
    X("KLAC", m_colorKeys, color, "Error reading light color keys.\n", SetDirColor, C3Color(0.0f, 0.0f, 0.0f),        \
      ClampUnit, "Color", m_color)                                                                                    \
    X("KLAI", m_intensityKeys, intensity, "Error reading light intensity keys.\n", SetDirIntensity, 0.0f, ClampFloor, \
      "Intensity", m_intensity)                                                                                       \
    X("KLBC", m_ambColorKeys, ambientColor, "Error reading light color keys.\n", SetAmbColor,                         \
      C3Color(0.0f, 0.0f, 0.0f), ClampUnit, "AmbColor", m_ambColor)                                                   \
    X("KLBI", m_ambIntensityKeys, ambientIntensity, "Error reading light intensity keys.\n", SetAmbIntensity, 0.0f,   \
      ClampFloor, "AmbIntensity", m_ambIntensity)                                                                     \
    X("KVIS", m_visibilityKeys, visibility, nullptr, SetEnabled, 1.0f, ClampNone, "Visibility")

#define MDL_ATTACHMENT_TRACKS(X) \
    X("KVIS", m_visibilityKeys, visibility, "Error reading visibility keys in attachment.\n")

#define MDL_EMITTER2_TRACKS(X)                                                                                        \
    X("KP2E", m_emissionRateKeys, emissionRate, "Error reading emission rate portion of ParticleEmitter2.\n",         \
      SetEmissionRate, 0.0f, ClampNone, "EmissionRate", m_emissionRate)                                               \
    X("KP2G", m_gravityKeys, gravity, "Error reading gravity portion of ParticleEmitter2.\n", SetAcceleration, 0.0f,  \
      ClampNone, "Gravity", m_gravity)                                                                                \
    X("KPLN", m_longitudeKeys, longitude, "Error reading longitude portion of ParticleEmitter2.\n", SetLongitude,     \
      0.0f, ClampNone, "Longitude", m_longitude)                                                                      \
    X("KP2L", m_latitudeKeys, latitude, "Error reading latitude portion of ParticleEmitter2.\n", SetLatitude, 0.0f,   \
      ClampNone, "Latitude", m_latitude)                                                                              \
    X("KP2S", m_speedKeys, speed, "Error reading speed portion of ParticleEmitter2.\n", SetVelocity, 0.0f, ClampNone, \
      "Speed", m_speed)                                                                                               \
    X("KP2R", m_variationKeys, variation, "Error reading variation portion of ParticleEmitter2.\n",                   \
      SetVelocityVariation, 0.0f, ClampNone, "Variation", m_variation)                                                \
    X("KP2N", m_lengthKeys, length, "Error reading length keys portion of ParticleEmitter2.\n", SetHeight, 0.0f,      \
      ClampNone, "Length", m_length)                                                                                  \
    X("KP2W", m_widthKeys, width, "Error reading width keys portion of ParticleEmitter2.\n", SetWidth, 0.0f,          \
      ClampNone, "Width", m_width)                                                                                    \
    X("KP2Z", m_zSourceKeys, zSource, "Error reading zsource keys portion of ParticleEmitter2.\n", SetZsource, 0.0f,  \
      ClampNone, "ParticleZSource", m_zSource)                                                                        \
    X("KVIS", m_visibilityKeys, visibility, "Error reading visibility keys portion of ParticleEmitter2.\n",           \
      SetEnabled, 1.0f, ClampNone, "Visibility")                                                                      \
    X("KLIF", m_lifeSpanKeys, lifeSpan, nullptr, SetLifeSpan, 1.0f, ClampNone, "LifeSpan", m_lifeSpan)

#define MDL_RIBBON_TRACKS(X)                                                                                         \
    X("KRHA", m_heightAboveKeys, heightAbove, "Error reading height above portion of RibbonEmitter.\n", SetAbove,    \
      0.0f, ClampPositive, "HeightAbove", m_heightAbove)                                                             \
    X("KRHB", m_heightBelowKeys, heightBelow, "Error reading height below of RibbonEmitter.\n", SetBelow, 0.0f,      \
      ClampPositive, "HeightBelow", m_heightBelow)                                                                   \
    X("KRAL", m_alphaKeys, alpha, "Error reading alpha portion of RibbonEmitter.\n", SetAlpha, 0.0f, ClampUnit,      \
      "Alpha", m_alpha)                                                                                              \
    X("KRCO", m_colorKeys, color, "Error reading color portion of RibbonEmitter.\n", SetColor,                       \
      C3Color(0.0f, 0.0f, 0.0f), ClampUnit, "Color", m_color)                                                        \
    X("KRTX", m_textureSlotKeys, texSlot, "Error reading texture slot keys portion of RibbonEmitter.\n", SetTexSlot, \
      0u, ClampNone, nullptr)                                                                                        \
    X("KVIS", m_visibilityKeys, visibility, "Error reading visibility keys portion of RibbonEmitter.\n", SetEnabled, \
      1.0f, ClampNone, "Visibility")

#define MDL_CAMERA_TRACKS(X)                                                                         \
    X("KCTR", m_translationKeys, translation, "Error reading translation keys in camera section.\n") \
    X("KCRL", m_rollKeys, roll, "Error reading roll keys in camera section.\n")                      \
    X("KTTR", m_target.m_translationKeys, targetTranslation,                                         \
      "Error reading target translation keys in camera section.\n")                                  \
    X("KVIS", m_visibilityKeys, visibility, "Error reading visibility keys in camera section.\n")

// Expanders every user shares: a table's tags as one string of four
// characters each (the order a record stores them), and its row count.
#define MDL_TRACK_TAG(tag, ...) tag
#define MDL_TRACK_ONE(...)      +1

#endif
