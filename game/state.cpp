// The game's state. Everything starts at zero; start-up sets what it must.
// Depends on: state.h. Owns: the globals listed there.
#include "game/state.h"

PlayerInfoStruct Player[kPlayers];
PosStruct Ball[kBalls];
BrickStruct Brick[kBricks];
BrickStruct GoalBrick[kGoalBricks];
SpecialStruct Goal[kGoals];
SpecialStruct Zoom[kZooms];
PosStruct PowerUp[kPowerUps];
PosStruct HappyMen[kHappyMen];
SpecialStruct HappyHouse;
SpecialStruct BallBlob;
SpecialStruct BlackHole;
SpecialStruct JukeBox;
BallsInfoStruct BallsInfo;
BricksInfoStruct BricksInfo;
MaxStruct Max;
BorderStruct Border;
CtrlsStruct Ctrls[kPlayers];
ActualSpriteStruct ActualSprite;
boolean GameOver = False;
boolean Killable = False;
boolean ComputerOnlyTest = False;
boolean Player2ComputerTest = False;
char DebugVumo = 0;
int Level = 0;
char OldSoundType = 0;
