#ifndef TOOLS_PEOPLEWRITE_PEOPLEWRITER_H
#define TOOLS_PEOPLEWRITE_PEOPLEWRITER_H

// Writes the sample world's people: the character models of every race and
// sex the sample tables name, the townsfolk's model and the boar, built of
// boxes at run time of the tool as model descriptions (see MdlDescParse),
// and the textures their tables name (skins, faces, hair, underwear, the
// creatures' skins), and the marks the units wear over their heads when
// they have a quest or something else to talk about. The humanoids carry the bones and attachment points the
// units turn and hang things on, the geosets the appearance switches by
// number, UVs on the body texture's sections, the sequences the units play
// by name and a portrait camera.

#include <cstdint>
#include <string>
#include <vector>

// One file of the sample install, by its game path.
struct PeopleFile {
    std::string path;  // backslashes, as the client asks for it
    std::vector<uint8_t> bytes;
};

// A humanoid's build: its proportions, which geosets it carries, and, for a
// creature without appearance records, the fixed skin it wears.
struct PeopleBody {
    const char* name;      // the model's name
    float height;          // top of the head
    float shoulders;       // half the shoulders' width
    float hips;            // half the hips' width
    float bulk;            // the limbs' thickness
    bool pointedEars;
    const char* npcSkin;  // a fixed body texture (no geoset choice), or null
    const char* npcHair;
};

//                      interface
// The description of a humanoid or of the boar.
std::string PeopleHumanoidDesc(const PeopleBody& body);
std::string PeopleBoarDesc();
// The start outfit's hand-held cudgel.
std::string PeopleCudgelDesc();
// A mark over a unit's head that says what it has for the player: an
// exclamation mark, or with `question` a question mark, wearing `texture`.
std::string PeopleMarkerDesc(bool question, const char* texture);
// The sequences a humanoid or the boar plays, as description lines, with the
// bone names they move; their first words are the animation table's names.
std::string PeopleHumanoidSequences();
std::string PeopleHumanoidTracks(const char* bone);
std::string PeopleBoarSequences();
std::string PeopleBoarTracks(const char* bone);
// Every model and texture of the people, or false with a message.
bool PeopleWriteAll(std::vector<PeopleFile>* files, std::string* error);

#endif
