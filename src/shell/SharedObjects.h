#pragma once
// The shared model objects that the application hands down to its views. They live as long
// as the process; views hold plain pointers and never own them.
namespace ambio {

class AudioSystem;
class HandoffController;
class LoginItem;
class SpeakerStore;
class Updates;

struct SharedObjects {
  HandoffController* devices = nullptr;
  SpeakerStore* speakers = nullptr;
  AudioSystem* audio = nullptr;
  LoginItem* login = nullptr;
};

}  // namespace ambio
