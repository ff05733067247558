#ifndef GX_GLEXTENSIONS_H
#define GX_GLEXTENSIONS_H

// The OpenGL extensions the device uses, decided at every context attach.
// Every extension can be switched off by an environment variable of its
// exact name whose integer reading is 0. Internal to gx/.

#include <cstdint>

extern uint32_t glExtCVA;
extern uint32_t glMaxTextureUnitsARB;
extern uint32_t glExtBgra;
extern uint32_t glExtClampToEdge;
extern uint32_t glExtTextureLodBias;
extern uint32_t glExtTextureCompression;
extern uint32_t glExtTextureCompressionS3tc;
extern uint32_t glSGISTextureLod;
extern uint32_t glSGISGenerateMipmap;
extern uint32_t glExtDrawRangeElements;
extern uint32_t glExtVertexArrayRangeAPPLE;
extern uint32_t glExtFenceAPPLE;
extern uint32_t glExtVertexArrayObjectAPPLE;
extern uint32_t glNVRegisterCombiners;
extern uint32_t glNVRegisterCombiners2;
extern uint32_t glNVTextureShader;
extern uint32_t glNVTextureShader2;
extern uint32_t glNVTextureShader3;
extern uint32_t glATIFragmentShader;
extern uint32_t glARBFragmentProgram;
extern uint32_t glMaxTextureCoordsARB;
extern uint32_t glMaxTextureImageUnitsARB;
extern uint32_t agl_HasPBufferSupport;
extern uint32_t glARBVertexBufferObject;
extern uint32_t glExtTextureFilterAnisotropic;
extern uint32_t glARBVertexProgram;

//                      interface
bool GxGlHasExtension(const char* name);
bool GxGlHasExtensionIn(const char* extensions, const char* name);
void BindGlExtensions();
void UnbindGlExtensions();
void GxPrepareFontTweaks();

#endif
