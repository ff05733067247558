#ifndef MAP_CMAPOBJ_H
#define MAP_CMAPOBJ_H

// Map objects: buildings modelled once and placed many times. A root file
// (".wmo") holds materials, the group list, portals, lights, doodad sets and
// fogs; each group keeps its geometry, batches, BSP tree and liquid in a file
// of its own, read when a placement near the viewer needs it. One CMapObj is
// shared by every placement of a file name through the cache; it ages out 30
// seconds after its last reference, its groups 30 seconds after their last
// use. Everything here runs on the main thread.
//
// Files are outside input: the readers check every count, offset and index
// against the buffer and the arrays they name while converting, and a bad
// file fails that map object's (or that group's) load with a message; the
// queries and the renderer may then trust the arrays.
//
// All geometry here is in the building's own coordinates; the callers hand
// in the placement's matrices.

#include <cstdint>
#include <string>
#include <vector>

#include "base/containers/Array.h"
#include "math/Math.h"

struct HTEXTURE__;
struct CAsyncObject;
class CGxPool;
class CGxBuf;
class CGxPixelShader;
class CMapObj;

// Group flags (root MOGI and group MOGP).
enum : uint32_t {
    SMOGroup_Bsp = 0x00000001,
    SMOGroup_VertexColors = 0x00000004,
    SMOGroup_Exterior = 0x00000008,
    SMOGroup_ExteriorLit = 0x00000040,
    SMOGroup_ShowSkybox = 0x00000100,
    SMOGroup_LightRefs = 0x00000200,
    SMOGroup_MpbChunks = 0x00000400,
    SMOGroup_DoodadRefs = 0x00000800,
    SMOGroup_Liquid = 0x00001000,
    SMOGroup_Unreachable = 0x00010000,
    SMOGroup_Strips = 0x00020000,
};

inline bool SMOGroupIsExterior(uint32_t flags) { return (flags & (SMOGroup_Exterior | SMOGroup_ExteriorLit)) != 0; }

// Liquid kind of a tile that holds none.
inline constexpr uint32_t LIQUID_NONE = 15;

// ---------------------------------------------------------------------------
// Root file records, decoded into host records (never read in place).

struct SMOMaterial {
    uint32_t flags;   // 0x1 unlit, 0x2 unfogged, 0x4 two-sided, 0x10 night glow,
                      // 0x20 window, 0x40 clamp u, 0x80 clamp v
    uint32_t shader;  // 0 diffuse, 1 specular, 2 metal
    uint32_t blendMode;
    uint32_t texture1;  // offset in MOTX
    NVeltrax::CImVector color;
    NVeltrax::CImVector emissive;   // run time: the night glow of flag 0x10
    uint32_t texture2;              // offset in MOTX
    NVeltrax::CImVector diffColor;  // its red, green and blue tint interior water
    uint32_t groundType;            // the ground type (a TerrainType row) of what stands on it
    HTEXTURE__* tex1;               // run time: filled by the first group that uses it
    HTEXTURE__* tex2;
};

struct SMOGroupInfo {
    uint32_t flags;
    NVeltrax::CAaBox bounds;
    int32_t nameOffset;
};

struct SMOPortal {
    uint16_t startVertex;
    uint16_t count;
    NVeltrax::C4Plane plane;
};

struct SMOPortalRef {
    uint16_t portalIndex;
    uint16_t groupIndex;  // 0xFFFF: none
    int16_t side;         // its sign tells which side of the plane faces the owning group
};

struct SMOVisblock {
    uint16_t firstVertex;
    uint16_t count;
};

struct SMOLight {
    uint8_t type;
    uint8_t useAtten;
    uint8_t useDiffuse;
    uint8_t useSpecular;
    NVeltrax::CImVector color;
    NVeltrax::C3Vector position;
    float intensity;
    float attenStart;
    float attenEnd;
};

struct SMODoodadSet {
    char name[20];
    uint32_t start;
    uint32_t count;
};

struct SMODoodadDef {
    uint32_t nameOffset;  // in MODN
    NVeltrax::C3Vector position;
    NVeltrax::C4Quaternion orientation;
    float scale;
    NVeltrax::CImVector color;
};

struct SMOFog {
    struct Fog {
        float end;
        float startScalar;
        NVeltrax::CImVector color;
    };
    struct Fogs {
        Fog fog[2];  // above water, under water
    };

    uint32_t flags;
    NVeltrax::C3Vector position;
    float start;  // inner radius
    float end;    // outer radius
    Fogs fogs;
};

// ---------------------------------------------------------------------------
// Group file records.

struct SMOPoly {
    uint8_t flags;  // 0x01 vertex-colour rule, 0x02/0x04/0x08 query classes; 0x80 query mark
    uint8_t materialId;
};

struct SMOBatch {
    int16_t minBox[3];
    int16_t maxBox[3];
    uint32_t startIndex;
    uint16_t count;
    uint16_t minIndex;
    uint16_t maxIndex;
    uint8_t flags;  // 0x01 strip; the upper nibble is the renderer's drawn mark
    uint8_t materialId;
};

struct SMOStripBatch {
    uint32_t startIndex;
    uint16_t count;
};

struct CAaBspNode {
    enum : uint16_t { Flag_AxisMask = 0x3, Flag_Leaf = 0x4 };
    uint16_t flags;
    uint16_t negChild;  // 0xFFFF: none
    uint16_t posChild;
    uint16_t nFaces;
    uint32_t faceStart;  // in MOBR
    float planeDist;
};

// A BSP face list entry's triangle bounds, kept in face list order so the
// segment walk reads a leaf's bounds from one run of memory.
struct CAaBspFaceBox {
    float lo[3];
    float hi[3];
    uint32_t face;
};

// A node of the tree over a group's distinct BSP faces that segment queries
// walk front to back: the boxes of up to eight children, laid out axis by
// axis so that they are tested at once. A child is a run of faces
// (count > 0: the tree's faces child..child + count - 1), another node
// (count 0, child its index) or nothing (count 0, child kNoChild, a box no
// ray enters).
struct alignas(64) CAaBspFaceTreeNode {
    enum : uint32_t { kWidth = 8, kNoChild = 0xFFFFFFFFu };
    float lo[3][kWidth];
    float hi[3][kWidth];
    uint32_t child[kWidth];
    uint32_t count[kWidth];
};

// A face of that tree: its bounds, its index and its corners, in one line
// of memory.
struct alignas(64) CAaBspFaceTreeFace {
    float lo[3];
    float hi[3];
    uint32_t face;
    NVeltrax::C3Vector tri[3];
};
static_assert(sizeof(CAaBspFaceTreeFace) == 64);

// One vertex of a group liquid: either two signed 16-bit texture coordinates
// (units of 1/256) or four bytes read by the renderer (byte 0 the depth),
// then the height.
struct SMOLiquidVert {
    uint8_t raw[4];
    float height;
};

// The axis-aligned BSP of a group; its arrays belong to the group.
class CAaBsp {
public:
    //                  interface
    void Set(const CAaBspNode* nodes, uint32_t nodeCount, const uint16_t* faces, uint32_t faceCount,
             const NVeltrax::CAaBox& box);
    void Clear();
    void Init();

    const CAaBspNode* nodes = nullptr;
    uint32_t nodeCount = 0;
    const uint16_t* faces = nullptr;
    uint32_t faceCount = 0;
    NVeltrax::CAaBox box;
};

// A block of one of the two shared device pools (see MapObjBuffer.cpp).
class VBBList {
public:
    struct Block {
        Block* prev;
        Block* next;
        float ttl;
        uint32_t base;
        uint32_t size;
        CGxBuf* buf;
        Block** clientPtr;  // the owner's block pointer; null for a free block

        uint32_t Base() const { return base; }
    };

    //                  interface
    void Initialize(uint32_t target, uint32_t usage, uint32_t size);
    void AllocVBB(Block** owner, uint32_t itemSize, uint32_t itemCount);
    void FreeVBB(Block* block);
    void Destroy();
    bool Validate() const;
    uint32_t BlockCount() const;
    Block* First() const { return m_first; }
    CGxPool* Pool() const { return m_pool; }
    uint32_t PoolSize() const { return m_size; }

    // Without a device the list keeps its bookkeeping only (tests, tools).
    bool m_withDevice = true;

private:
    void AssignBlock(Block* f, Block** owner, uint32_t itemSize, uint32_t itemCount, uint32_t need);
    Block* AllocBlock();
    void SetBuf(Block* b, uint32_t base, uint32_t itemSize, uint32_t itemCount);

    CGxPool* m_pool = nullptr;
    uint32_t m_size = 0;
    Block* m_first = nullptr;
    Block* m_spare = nullptr;
};

struct CWTriData;
class CWFacetData;
struct BspQuery;

// A frustum given by its planes (normals pointing inwards) and its eight
// corners, in the space of the geometry it culls.
struct CMapObjFrustum {
    uint32_t planeCount = 0;
    NVeltrax::C4Plane planes[6];
    NVeltrax::C3Vector corners[8];

    uint32_t Cull(const NVeltrax::C3Vector& p) const;  // one bit per plane the point lies behind
    NVeltrax::CAaBox Bounds() const;
    void Transform(const NVeltrax::C44Matrix& m, CMapObjFrustum& out) const;
};

// One group of a map object: the group file's data once loaded.
class CMapObjGroup {
public:
    //                  interface
    void Clear();
    bool IsLoaded() const { return loaded; }
    uint32_t GetLiquidType() const;

    bool GetTris(CWTriData& result, const NVeltrax::CAaBox& box, const void* owner, const NVeltrax::C44Matrix* matrix,
                 uint32_t mask);
    bool GetTris(CWTriData& result, const CMapObjFrustum& frustum, const void* owner, const NVeltrax::C44Matrix* matrix,
                 uint32_t mask);
    bool GetTris(CWTriData& result, const NVeltrax::C3Segment& seg, float& t, const void* owner,
                 const NVeltrax::C44Matrix* matrix, uint32_t mask);
    void GetTrisFromQuery(CWTriData& result, BspQuery& query, const void* owner, const NVeltrax::C44Matrix* matrix,
                          uint32_t flags);
    bool GetLiquidFacets(CWFacetData* facets, const NVeltrax::CAaBox& box,
                         const NVeltrax::C44Matrix& localToWorld) const;
    int QueryLiquidStatus(const NVeltrax::C3Vector& p, uint32_t& type, float& level, NVeltrax::C3Vector& flow) const;

    uint32_t heapIndex = 0;  // slot in CMap::mapObjGroupHeap
    // header
    uint32_t nameOffset = 0;
    uint32_t flags = 0;
    NVeltrax::CAaBox bounds;
    uint16_t portalStart = 0;
    uint16_t portalCount = 0;
    uint16_t transBatchCount = 0;
    uint16_t intBatchCount = 0;
    uint16_t extBatchCount = 0;
    uint8_t fogs[4] = {0, 0, 0, 0};
    uint32_t liquid = LIQUID_NONE;
    uint32_t groupId = 0;

    // data
    std::vector<SMOPoly> polyList;
    std::vector<uint16_t> indices;
    std::vector<uint16_t> stripIndices;
    std::vector<NVeltrax::C3Vector> vertices;
    std::vector<NVeltrax::C3Vector> normals;
    std::vector<NVeltrax::C2Vector> texCoords;
    std::vector<SMOBatch> batches;
    std::vector<SMOStripBatch> stripBatches;
    std::vector<uint16_t> lightRefs;
    std::vector<uint16_t> doodadRefs;
    std::vector<CAaBspNode> bspNodes;
    std::vector<uint16_t> bspFaces;
    std::vector<NVeltrax::CImVector> colors;
    CAaBsp bsp;
    std::vector<CAaBspFaceBox> bspFaceBoxes;           // made by the first segment query
    uint32_t bspFaceBoxesStamp = 0;                    // the dataStamp they were made from
    std::vector<CAaBspFaceTreeNode> bspFaceTree;       // made with bspFaceBoxes
    std::vector<CAaBspFaceTreeFace> bspFaceTreeFaces;  // each distinct face once, in tree order

    // liquid
    NVeltrax::C2iVector liquidVerts;
    NVeltrax::C2iVector liquidTiles;
    NVeltrax::C3Vector liquidCorner;
    uint16_t liquidMaterial = 0;
    bool liquidTexCoords = false;  // the (u16, u16, float) form
    std::vector<SMOLiquidVert> liquidVertList;
    std::vector<uint8_t> liquidTileFlags;

    uint32_t vertexDataSize = 0;
    uint32_t indexDataSize = 0;
    VBBList::Block* vertexVB = nullptr;
    VBBList::Block* indexVB = nullptr;

    CMapObj* parent = nullptr;
    uint32_t index = 0;
    float idleTime = 0.0f;
    CAsyncObject* asyncObject = nullptr;
    uint8_t* rawData = nullptr;
    uint32_t rawSize = 0;
    bool loaded = false;
    bool failed = false;  // the file was bad: never loaded, never read again
    uint32_t minimapTag = 0;
    uint32_t dataStamp = 0;  // changes whenever the data is replaced

    static VBBList vertexVBList;
    static VBBList indexVBList;
    static int rDrawSharedLiquidToggle;
    static int rDrawSharedLiquidFirst;
};

// One square of a building's minimap, in the building's frame.
struct CMapObjMinimapQuad {
    uint32_t group;
    uint32_t column;
    uint32_t row;
    NVeltrax::C3Vector minimum;
    NVeltrax::C3Vector maximum;
};

// The file-reading seam: the whole file, or false when it cannot be opened.
using MAPOBJREADFILE = bool (*)(const char* name, std::vector<uint8_t>& out);

// Scene hooks of the portal walk: the scene frustum stack narrowed to a
// rectangle of the view in fractions (min y, min x, max y, max x).
struct CMapObjPortalScene {
    void (*push)(void* param) = nullptr;
    void (*pop)(void* param) = nullptr;
    void (*narrow)(void* param, const NVeltrax::CRect& view) = nullptr;
    bool (*cullBox)(void* param, const NVeltrax::CAaBox& localBox) = nullptr;  // true: culled
    void* param = nullptr;
};

using MAPOBJGROUPCALLBACK = void (*)(uint32_t group, void* param, int sharedTileFlag);

struct SPortalExt {
    uint16_t flags = 0;    // bit 0: clipped away entirely
    NVeltrax::CRect rect;  // device units
    uint32_t stamp = 0;
    uint32_t extViewStamp = 0;
};

class CMapObj {
public:
    enum { MAX_GROUPS = 384, MAX_PORTALS = 2048, MAX_EXT_VIEWS = 16, DEFAULT_RLEVEL = 10, MAX_SOUND_RLEVEL = 2 };

    //                  interface
    static CMapObj* Create(const char* fileName);
    static void Delete(CMapObj* mapObj);
    static void ClearCache(int unused);
    static void Destroy();
    static void Update(float tickSec);
    static uint32_t CacheCount();
    static void SetReadFile(MAPOBJREADFILE reader);  // null: the file layer

    int Read(const char* fileName);
    void WaitLoad();
    void Clear();
    bool IsLoaded() const { return loaded; }
    bool LoadFailed() const { return failed; }

    int ReadGroup(uint32_t index, int synchronous);
    void WaitLoadGroup(uint32_t index);
    // The group when its data is loaded (or in any state with `anyState`);
    // null while the root is not loaded or for an index past the groups.
    CMapObjGroup* GetGroup(uint32_t index, int anyState) const {
        if (!loaded || index >= groupPtrList.size()) {
            return nullptr;
        }
        CMapObjGroup* group = groupPtrList[index];
        return (anyState || group->loaded) ? group : nullptr;
    }
    bool IsGroupLoaded(uint32_t index) const;
    const char* GetGroupName(uint32_t index) const;
    bool IsAllLoaded() const;
    uint32_t GroupCount() const { return uint32_t(groupPtrList.size()); }

    uint32_t GetGroupFlags(uint32_t index) const;
    const SMOGroupInfo* GetGroupInfo(uint32_t index) const;
    int GetDoodadSet(uint32_t doodadIndex) const;
    NVeltrax::CImVector GetAmbientColor() const { return ambColor; }
    void GetBounds(NVeltrax::CAaBox& box) const;
    void GetBounds(NVeltrax::CAaSphere& sphere) const;
    void GetGroupBounds(NVeltrax::CAaBox& box, uint32_t index) const;
    void GetGroupBounds(NVeltrax::CAaSphere& sphere, uint32_t index) const;
    bool TestBounds(const NVeltrax::CAaBox& box) const;
    bool TestGroupBounds(const NVeltrax::CAaBox& box, uint32_t index, int requireLoaded) const;
    bool TestGroupBounds(const NVeltrax::C3Vector& p0, const NVeltrax::C3Vector& p1, uint32_t index) const;
    bool TestConvexVolume(const NVeltrax::C3Vector& p) const;

    // Queries in the building's coordinates (MapObjQuery.cpp).
    bool GetTris(CWTriData& result, const NVeltrax::CAaBox& box, const void* owner, const NVeltrax::C44Matrix* matrix,
                 uint32_t flags);
    bool GetTris(CWTriData& result, const CMapObjFrustum& frustum, const void* owner, const NVeltrax::C44Matrix* matrix,
                 uint32_t flags);
    bool GetTris(CWTriData& result, const NVeltrax::C3Segment& seg, float& t, const void* owner,
                 const NVeltrax::C44Matrix* matrix, uint32_t flags);
    bool GetLiquidFacets(CWFacetData* facets, const NVeltrax::CAaBox& box,
                         const NVeltrax::C44Matrix& localToWorld) const;
    int QueryLiquidStatus(uint32_t skipFlags, const NVeltrax::C3Vector& p, uint32_t& type, float& level,
                          NVeltrax::C3Vector& flow) const;
    bool VectorIntersectPortals(const NVeltrax::C3Segment& seg, float& t, uint32_t groups[2]) const;
    // The fog around a point (building frame) in group g: record 0's two
    // settings blended toward the group's fogs that hold the point, nearest
    // last; blend is 1 without a fog of flag 0x01 around the point. 0 (the
    // outputs untouched) with fewer than two fog records.
    int QueryFog(uint32_t g, const NVeltrax::C3Vector& p, SMOFog::Fogs& fogs, float& blend) const;
    // The nearest liquid tile of each kind from group g and its portal
    // neighbours (at most two portals deep): found flags, offsets from the
    // point and squared lengths (only lowered), arrays of 16 kinds.
    void QueryLiquidSounds(uint32_t g, uint32_t from, uint32_t depth, uint32_t& leastExteriorDepth,
                           const NVeltrax::C3Vector& p, int* found, NVeltrax::C3Vector* offsets, float* squared) const;
    // The minimap quads of the groups the box (building frame) reaches from
    // group g through portals; quads past `capacity` are left out. 0 when
    // the map object or the group is not loaded.
    int QueryMapObjMinimap(uint32_t g, const NVeltrax::CAaBox& box, TQStackArray<CMapObjMinimapQuad>& quads,
                           uint32_t capacity);

    // Portal visibility (MapObjPortal.cpp). The caller sets localCamPos, the
    // walk matrix (building to clip space) and the scene hooks first.
    static void SetGroupRenderCallback(MAPOBJGROUPCALLBACK callback, void* param);
    static void SetPortalScene(const CMapObjPortalScene& scene);
    void IntRender(const NVeltrax::C44Matrix& toClip, const TQGrowableArray<uint32_t>& inGroups);
    void ExtRender(const NVeltrax::C44Matrix& toClip, const NVeltrax::CRect& view);
    void RRenderThruPortals(uint32_t group, uint32_t from, const NVeltrax::CRect& rect, uint32_t level);
    void RTransformPortal(const SMOPortal* portal, SPortalExt* ext);
    static uint32_t RClipPortal(const NVeltrax::C3Vector* in, uint32_t count, const NVeltrax::C3Vector** out);

    // identity
    char fileName[260] = {};
    uint32_t hash = 0;

    // root data
    std::vector<char> textureNames;
    std::vector<SMOMaterial> materials;
    std::vector<char> groupNames;
    std::vector<SMOGroupInfo> groupInfo;
    std::string skyboxName;
    std::vector<NVeltrax::C3Vector> portalVertices;
    std::vector<SMOPortal> portals;
    std::vector<SMOPortalRef> portalRefs;
    std::vector<NVeltrax::C3Vector> visVertices;
    std::vector<SMOVisblock> visBlocks;
    std::vector<SMOLight> lights;
    std::vector<SMODoodadSet> doodadSets;
    std::vector<char> doodadNames;
    std::vector<SMODoodadDef> doodadDefs;
    std::vector<SMOFog> fogList;
    std::vector<NVeltrax::C4Plane> convexPlanes;
    NVeltrax::CImVector ambColor;
    uint32_t rootId = 0;
    NVeltrax::CAaBox bounds;
    uint32_t heapIndex = 0;  // slot in CMap::mapObjHeap

    int32_t refCount = 0;
    float idleTime = 0.0f;
    CAsyncObject* asyncObject = nullptr;
    uint8_t* rawData = nullptr;
    uint32_t rawSize = 0;
    bool loaded = false;
    bool failed = false;
    std::string loadError;
    std::vector<CMapObjGroup*> groupPtrList;

    // switches of the map (set when a map is loaded)
    static bool bPreload;  // read synchronously
    static bool enableTriangleStrips;
    static bool enableOverbright;
    // the pixel-shader passes of map objects (map-object rendering)
    static bool rOverbright;  // the "mapObjOverbright" setting
    static int32_t lightLOD;  // the "mapObjLightLOD" setting, 0 to 2
    static bool enableSpecular;
    static bool enableMetal;
    static bool enableTrans;
    static CGxPixelShader* psOverbright;
    static CGxPixelShader* psSpecular;
    static CGxPixelShader* psMetal;
    static CGxPixelShader* psExtWater0;
    static CGxPixelShader* psTransDiffuse;
    static CGxPixelShader* psTransSpecular;

    // portal walk state
    static NVeltrax::C3Vector localCamPos;
    static uint32_t gRenderCount;
    static int bIntRender;
    static uint32_t maxRLevel;
    static int renderSky;
    static const char* renderSkyboxName;
    // The sky override the scene installed for a skybox (kept between frames).
    static void* renderOverrideSky;
    static TQCArray<NVeltrax::CRect, MAX_EXT_VIEWS> extViewList;
    static const void* curMapObjDef;
    static uint32_t sMinimapTag;

private:
    void PostLoad();
    void FailLoad(const std::string& why);
    void CreateGroupData(CMapObjGroup* group, uint8_t* data, uint32_t size);
    static void AsyncPostloadCallback(void* param);
    static void AsyncGroupPostloadCallback(void* param);
    void QueryMapObjMinimapGroup(uint32_t g, uint32_t from, const NVeltrax::CAaBox& box,
                                 TQStackArray<CMapObjMinimapQuad>& quads, uint32_t capacity);
    void ReachUnreachableGroup(uint32_t g);
};

// Parsing of the two file kinds into the records above (MapObjRead.cpp).
// Both refuse a file that does not follow the format or whose counts,
// offsets and indices do not fit, with a message in `error`.
bool MapObjParseRoot(CMapObj& obj, const uint8_t* data, uint32_t size, std::string& error);
bool MapObjParseGroup(const CMapObj& root, CMapObjGroup& group, const uint8_t* data, uint32_t size, std::string& error);
// The group file name of a root name: "X.wmo" -> "X_007.wmo"; false when the
// root name has no '.' or the result would not fit.
bool MapObjGroupFileName(const char* rootName, uint32_t index, char* out, uint32_t outSize);

// ---------------------------------------------------------------------------
// Triangle query results (shared with the terrain queries).

struct CWTriData {
    enum { MAX_BATCHES = 32, MAX_TRI_INDICES = 16384, MAX_VERTEX_INDICES = 49152, MAX_MATRICES = 32 };

    struct Batch {
        const NVeltrax::C44Matrix* matrix;
        const NVeltrax::C3Vector* vertices;
        const NVeltrax::C3Vector* normals;
        uint16_t* vertexIndices;
        uint16_t* triIndices;
        uint16_t indexCount;
        uint16_t triCount;
        uint16_t minIndex;
        uint16_t maxIndex;
        const void* owner;

        uint16_t GetIndex(uint32_t i) const;
    };

    static void Reset();
    static Batch& GetBatch(uint32_t b);

    static uint32_t resultFlags;
    static uint32_t nBatches;
    static uint32_t nTriIndices;
    static uint32_t nVertexIndices;
    static uint32_t nMatrices;
    static Batch batches[MAX_BATCHES];
    static uint16_t triIndices[MAX_TRI_INDICES];
    static uint16_t vertexIndices[MAX_VERTEX_INDICES];
    static NVeltrax::C44Matrix matrices[MAX_MATRICES];
};

// World-space triangles with their planes, each tagged with the GUID of the
// game object it belongs to (0 for the map).
class CWFacetData {
public:
    //                  interface
    void Empty();
    // Appends the triangle with its plane; false (nothing added) for a
    // triangle without area.
    bool AddFacet(const NVeltrax::C3Vector& p0, const NVeltrax::C3Vector& p1, const NVeltrax::C3Vector& p2);
    void FillGuids(uint64_t guid);  // guids grown to the facet count, new ones = guid

    TQGrowableArray<NVeltrax::CFacet> facets;
    TQGrowableArray<uint64_t> guids;
};

// Converts the batches of a triangle query into facets (degenerate triangles
// are skipped), tagging the new facets with the GUID.
void TriDataToFacetData(const CWTriData& tris, CWFacetData& facets, uint64_t guid);

// The exclusion mask of the map-object triangle queries for query flags.
inline uint32_t MapObjPolyMask(uint32_t queryFlags) {
    uint32_t mask = 0x80;
    if (queryFlags & 0x10) {
        mask |= 0x04;
    }
    if (queryFlags & 0x20) {
        mask |= 0x08;
    }
    if (queryFlags & 0x40) {
        mask |= 0x02;
    }
    return mask;
}

// Scratch of one group query (AaBsp.cpp).
struct BspQuery {
    enum { MAX_FACES = 8192 };
    explicit BspQuery(uint32_t* flagWord) : flags(flagWord) {
        if (flags) {
            *flags = 0;
        }
    }
    uint32_t* flags;

    static uint16_t testFaces[MAX_FACES];
    static uint32_t testFaceSub;
    static uint16_t hitFaces[MAX_FACES];
    static uint32_t hitFaceSub;
};

// The three walks of a group's BSP; they fill BspQuery's lists and mark the
// tested faces in the group's polygon records (the caller clears the marks
// with BspClearMarks).
void BspQuerySegment(CMapObjGroup& group, const NVeltrax::C3Segment& seg, float& t, uint32_t mask);
void BspQueryBox(CMapObjGroup& group, const NVeltrax::CAaBox& box, uint32_t mask, uint32_t* flagWord);
void BspQueryFrustum(CMapObjGroup& group, const CMapObjFrustum& frustum, uint32_t mask, uint32_t* flagWord);
void BspClearMarks(CMapObjGroup& group);
// Whether segment queries may test eight boxes at once where the processor
// can (the default); off, they test four at a time as every processor does.
// The answers are the same either way.
void BspSetWideNodeTest(bool allowed);

#endif
