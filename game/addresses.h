/*
 * One X-macro list is expanded twice, once into the Sym enumerators and once into the kSymbols
 * rows, so each enumerator's value is the index of its own row. Row, En10 and Steam read a row
 * directly and are constexpr, so other code can bake a build's value in at compile time, while
 * SymbolAddress and Resolve choose a column at run time from the detected build. A zero in either
 * address column marks a value that build lacks, and the lookups here pass that zero through
 * rather than rebasing it. kSteamToRetail is computed at compile time from the rows flagged
 * translated, then ordered by Steam address, whatever order the list gives them.
 */
#pragma once
// Every game address the plug-in uses at run time: one row per symbol with
// its 1.0 EN and Steam values side by side (0 where a build's value is not
// known), resolved for the running build through QueryGameVersion.
//
// The rows marked as translated are the built-in Steam addresses that
// TranslateSteamAddress maps to 1.0 EN; the executable profiles take their
// per-build values from here too, so a value is written down once.
#include <array>
#include <cstddef>
#include <cstdint>

#include "game/game_addr.h"

namespace game {

// X(symbol, game name, 1.0 EN, Steam, translated)
#define QL_GAME_SYMBOLS(X)                                                                     \
  /* code */                                                                                   \
  X(EntityPreRender, "CEntity::PreRender", 0x488810, 0x4886F0, true)                           \
  X(CutsceneObjectDeleteRwObject, "CCutsceneObject::DeleteRwObject", 0x4896C0, 0x4895A0, true) \
  X(GroundTrace, "CWorld vertical line test", 0x4D8B00, 0x4D89C0, true)                        \
  X(CutsceneObjectRender, "CCutsceneObject::Render", 0x4E0130, 0x4DFFF0, true)                 \
  X(CutsceneObjectDestructor, "CCutsceneObject::~CCutsceneObject", 0x4E0540, 0x4E0400, true)   \
  X(RemapLightPosition, "light position remap", 0x5423E0, 0x5422D0, true)                      \
  X(MovedCorona, "moved corona", 0x542490, 0x542380, true)                                     \
  X(ScaledCorona, "scaled corona", 0x5427A0, 0x542690, true)                                   \
  X(ScaledLight, "scaled light", 0x567700, 0x5675F0, true)                                     \
  X(ProjectedLight, "projected light", 0x56DCD0, 0x56DBC0, true)                               \
  X(LightFrame, "light frame", 0x571820, 0x571710, true)                                       \
  X(SkinClumpHierarchyGetter, "skin clump hierarchy getter", 0x57F250, 0x57F080, true)         \
  X(AutomobileRender, "CAutomobile::Render", 0x589790, 0x5895C0, true)                         \
  X(AutomobilePreRender, "CAutomobile::PreRender", 0x589AD0, 0x589900, true)                   \
  X(BoatRender, "CBoat::Render", 0x5A4DE0, 0x5A4C10, true)                                     \
  X(BoatPreRender, "CBoat::PreRender", 0x5A5570, 0x5A53A0, true)                               \
  X(HeliRender, "CHeli::Render", 0x5AF1A0, 0x5AEFD0, true)                                     \
  X(HeliPreRender, "CHeli::PreRender", 0x5AF690, 0x5AF4C0, true)                               \
  X(PlaneRender, "CPlane::Render", 0x5B2570, 0x5B23A0, true)                                   \
  X(PlanePreRender, "CPlane::PreRender", 0x5B2590, 0x5B23C0, true)                             \
  X(BikeRender, "CBike::Render", 0x60AD50, 0x60A970, true)                                     \
  X(BikePreRender, "CBike::PreRender", 0x60AD90, 0x60A9B0, true)                               \
  X(RwFrameUpdateObjects, "RwFrameUpdateObjects", 0x644D00, 0x643CB0, true)                    \
  X(RwFrameGetLTM, "RwFrameGetLTM", 0x644D80, 0x643D30, true)                                  \
  X(FontPrintString, "CFont::PrintString", 0x551040, 0x550F30, false)                          \
  X(FontSetScale, "CFont::SetScale", 0x550230, 0x550120, false)                                \
  X(FontSetColor, "CFont::SetColor", 0x550170, 0x550060, false)                                \
  X(FontSetFontStyle, "CFont::SetFontStyle", 0x54FFE0, 0x54FED0, false)                        \
  X(FontSetJustifyOff, "CFont::SetJustifyOff", 0x550140, 0x550030, false)                      \
  X(FontSetRightJustifyOff, "CFont::SetRightJustifyOff", 0x550040, 0x54FF30, false)            \
  X(FontSetCentreOff, "CFont::SetCentreOff", 0x550110, 0x550000, false)                        \
  X(FontSetBackgroundOff, "CFont::SetBackgroundOff", 0x5500D0, 0x54FFC0, false)                \
  X(FontSetPropOn, "CFont::SetPropOn", 0x550020, 0x54FF10, false)                              \
  X(FontSetWrapx, "CFont::SetWrapx", 0x550100, 0x54FFF0, false)                                \
  X(FontSetDropShadowPosition, "CFont::SetDropShadowPosition", 0x54FF20, 0x54FE10, false)      \
  X(FontSetDropColor, "CFont::SetDropColor", 0x54FF30, 0x54FE20, false)                        \
  X(FontDrawFonts, "CFont::DrawFonts", 0x550250, 0x550140, false)                              \
  X(Sprite2dDrawRect, "CSprite2d::DrawRect", 0x577B00, 0x5779F0, false)                        \
  X(FindPlayerPed, "FindPlayerPed", 0x4BC120, 0x4BBFF0, false)                                 \
  X(PadGetPad, "CPad::GetPad", 0x4AB060, 0x4AAF30, false)                                      \
  X(HudSetHelpMessage, "CHud::SetHelpMessage", 0x55BFC0, 0x55BEB0, false)                      \
  X(HudDraw, "CHud::Draw", 0x557320, 0x557210, false)                                          \
  X(MusicVolumeSetter, "music volume setter", 0x5F9D20, 0x5F9980, false)                       \
  X(ModelInfoTableLoad, "model info table load", 0x40B821, 0, false)                           \
  X(AnimBlend, "blend an animation onto a clump", 0x405640, 0, false)                          \
  X(AnimFirstAssociation, "first animation association of a clump", 0x402E20, 0, false)        \
  X(WorldRemove, "world removal", 0x4DB310, 0, false)                                          \
  X(PedIdleRoutine1, "first ped routine of the idle stop", 0x52D120, 0, false)                 \
  X(PedIdleRoutine2, "second ped routine of the idle stop", 0x521720, 0, false)                \
  X(PedIdleRoutine3, "third ped routine of the idle stop", 0x4FC450, 0, false)                 \
  X(LineOfSightQuery, "line of sight query", 0x4D92D0, 0, false)                               \
  X(MatrixUpdateRw, "CMatrix::UpdateRW", 0x4DF8F0, 0, false)                                   \
  X(EntityUpdateRwFrame, "CEntity::UpdateRwFrame", 0x489360, 0, false)                         \
  X(EntityAfterMove, "entity routine run after its placement changed", 0x4BAEE0, 0, false)   \
  X(PedSetUpInCarAnims, "ped in-car animation set-up", 0x512520, 0, false)                     \
  X(PedSetWanderDirection, "ped wander direction routine", 0x4FACC0, 0, false)                 \
  X(VehicleToPhysics, "switch a vehicle from rail to physics", 0x41D2D0, 0, false)             \
  X(PedTypeOfModel, "ped type offset of a model", 0x53AD50, 0, false)                          \
  X(AutomobileConstructor, "CAutomobile::CAutomobile", 0x59E620, 0, false)                     \
  X(VehicleAllocate, "vehicle pool allocator", 0x5BAB20, 0, false)                             \
  X(EntityRegisterReference, "entity reference registration", 0x4C6AC0, 0, false)              \
  X(VehicleFireRoutine, "vehicle routine that puts out its fire", 0x5B7A80, 0, false)          \
  X(ZoneInfoQuery, "zone info query", 0x4DC500, 0, false)                                      \
  X(CurveSpeedScale, "curve speed-scale function", 0x429850, 0, false)                         \
  X(CurvePoint, "curve point function", 0x429540, 0, false)                                    \
  X(NearestPathNode, "CPathFind nearest node search", 0x437150, 0, false)                      \
  X(JoinRoadSystem, "join a car with the road system", 0x41D000, 0, false)                     \
  X(AutomobileFix, "CAutomobile::Fix", 0x588530, 0, false)                                     \
  /* the city traffic: code the probes compare */                                              \
  X(BlowUpCarSite, "burn-out BlowUpCar site", 0x598C62, 0, false)                              \
  X(VehicleHealthLoad, "vehicle health load of the fire routine", 0x5B7A94, 0, false)          \
  X(VehicleFireLoad, "vehicle fire load of the fire routine", 0x5B7AB7, 0, false)              \
  X(NearPedListOperand1, "near-ped list offset operand", 0x50C172, 0, false)                   \
  X(NearPedListOperand2, "second near-ped list offset operand", 0x50D765, 0, false)            \
  X(NearPedListOperand3, "third near-ped list offset operand", 0x4EACB7, 0, false)             \
  X(NearPedCountOperand1, "near-ped count offset operand", 0x50D75A, 0, false)                 \
  X(NearPedCountOperand2, "second near-ped count offset operand", 0x4EACEE, 0, false)          \
  /* 32-bit operands inside game code that name a ped field's offset */                        \
  X(PedHealthOperand, "ped health offset operand", 0x42B98C, 0, false)                         \
  X(PedFireOperand, "ped fire offset operand", 0x5382C4, 0, false)                             \
  X(PedFireOperand2, "second ped fire offset operand", 0x50DB89, 0, false)                     \
  /* the club's crowd: code */                                                                 \
  X(PedSetObjective, "CPed::SetObjective towards a point", 0x521840, 0, false)                 \
  X(PedSetSeek, "CPed::SetSeek of a point", 0x4FC740, 0, false)                                \
  X(PedSetMoveState, "CPed::SetMoveState", 0x50D110, 0, false)                                 \
  X(MatrixSetRotateZOnly, "CMatrix::SetRotateZOnly", 0x4BBA80, 0, false)                       \
  X(WorldLineOfSight, "CWorld::GetIsLineOfSightClear", 0x4DA560, 0, false)                     \
  X(PopulationAddPed, "CPopulation::AddPed", 0x53B600, 0, false)                               \
  X(WorldAdd, "CWorld::Add", 0x4DB3F0, 0, false)                                               \
  X(EntityIsVisible, "entity visibility test", 0x4885D0, 0, false)                             \
  X(StreamingRequestModel, "CStreaming::RequestModel", 0x40E310, 0, false)                     \
  X(StreamingRequestSpecialChar, "CStreaming::RequestSpecialChar", 0x409A30, 0, false)         \
  X(AnimBlockIndex, "CAnimManager::GetAnimationBlockIndex", 0x4059E0, 0, false)                \
  X(AnimGroupAssociation, "CAnimManager::GetAnimAssociation", 0x405960, 0, false)              \
  /* the club's security: code */                                                              \
  X(PadExitPress, "pad query of the taxi's exit press", 0x4AA870, 0, false)                    \
  X(PadExitState, "pad query of the taxi's exit state", 0x4AA8F0, 0, false)                    \
  X(PadGetWeapon, "CPad::GetWeapon", 0x4AA830, 0, false)                                       \
  X(PadQueryB, "pad query (true/false) of the club's lock B", 0x4AA7B0, 0, false)              \
  X(PadQueryA, "pad query (true/false) of the club's lock A", 0x4AAA60, 0, false)              \
  X(PadJumpJustDown, "CPad::JumpJustDown", 0x4AA400, 0, false)                                 \
  X(PedInflictDamage, "ped damage routine", 0x525B20, 0, false)                                \
  X(WeaponFireMelee, "melee fire routine", 0x5D45E0, 0, false)                                 \
  X(PedSetObjectiveTarget, "ped objective with a target", 0x521F10, 0, false)                  \
  X(PedTargetCall, "ped call with a target ped", 0x52D1C0, 0, false)                           \
  X(WorldGroundZ, "ground-height probe", 0x4D53A0, 0, false)                                   \
  /* the join fade and the smoking props: code */                                              \
  X(ScenePassBegin, "routine before a scene pass", 0x4D0ED0, 0, false)                        \
  X(ScenePassFullFirst, "first routine of a full scene pass", 0x40EA10, 0, false)             \
  X(ScenePassFullSecond, "second routine of a full scene pass", 0x40AF30, 0, false)           \
  X(ScenePassLight, "routine of a light scene pass", 0x40B5F0, 0, false)                      \
  X(ScenePassLast, "last streaming routine of a scene pass", 0x40E4E0, 0, false)              \
  X(ScenePassEnd, "routine after a scene pass", 0x4D0E50, 0, false)                           \
  X(CollisionLoadedTest, "collision-loaded test of a point", 0x62A050, 0, false)              \
  X(CurrentAreaInstruction, "instruction naming the current area", 0x4A4390, 0, false)        \
  X(FontCentreOn, "CFont call centring the text", 0x550120, 0, false)                         \
  X(FontSetCentreSize, "CFont call setting the centred width", 0x5500F0, 0, false)            \
  X(SkinBoneIndex, "bone id to node index of a skin hierarchy", 0x646390, 0, false)           \
  X(RwRenderStateGet, "RwRenderStateGet", 0x649BF0, 0, false)                                 \
  X(RwRenderStateSet, "RwRenderStateSet", 0x649BA0, 0, false)                                 \
  X(RwIm3DTransform, "RwIm3DTransform", 0x65AE90, 0, false)                                   \
  X(RwIm3DRenderLine, "RwIm3DRenderLine", 0x65B0F0, 0, false)                                 \
  X(RwIm3DEnd, "RwIm3DEnd", 0x65AF60, 0, false)                                               \
  X(ParticleAdd, "particle spawner", 0x5648F0, 0, false)                                      \
  /* the join fade: data */                                                                   \
  X(StreamingRequestCount, "streaming request count", 0x975354, 0, false)                     \
  X(CollisionStorePool, "collision store pool pointer", 0xA0D8B4, 0, false)                   \
  /* the club's crowd: operands inside game code */                                            \
  X(ModelInfoTableOperand, "model info table operand", 0x40E434, 0, false)                     \
  X(AnimStreamBaseInstruction, "animation streaming base instruction", 0x40E456, 0, false)     \
  X(PlayersOperand, "CWorld::Players operand of the local-player test", 0x4516FD, 0, false)    \
  /* the club's crowd: data */                                                                 \
  X(AnimBlocks, "CAnimManager::ms_aAnimBlocks", 0x7DB428, 0, false)                            \
  X(AnimBlockCount, "CAnimManager::ms_numAnimBlocks", 0x94DDC4, 0, false)                      \
  X(AnimAssocGroups, "CAnimManager::ms_aAnimAssocGroups", 0x9B5F0C, 0, false)                  \
  X(TimerTimeStep, "CTimer::ms_fTimeStep", 0x975424, 0, false)                                 \
  /* the free camera's game code and data (1.0 EN only) */                                     \
  X(CamUsing3rdPersonMouseCam, "CCam::Using3rdPersonMouseCam", 0x4758B0, 0, false)             \
  X(PedCanStrafeOrMouseControl, "CPed::CanStrafeOrMouseControl", 0x501890, 0, false)           \
  X(PlayerControl1stPersonRunAround, "PlayerControl1stPersonRunAround", 0x5357D0, 0, false)    \
  X(PlayerControlZelda, "PlayerControlZelda", 0x535F40, 0, false)                              \
  X(PlayerControlFighter, "PlayerControlFighter", 0x535BB0, 0, false)                          \
  X(PadGetTarget, "CPad::GetTarget", 0x4AA4D0, 0, false)                                       \
  X(PadGetPedWalkLeftRight, "CPad::GetPedWalkLeftRight", 0x4AAE30, 0, false)                   \
  X(PadGetPedWalkUpDown, "CPad::GetPedWalkUpDown", 0x4AAD40, 0, false)                         \
  X(FocusPlayerIndex, "focus-player index", 0xA10AFB, 0, false)                                \
  X(UseMouse3rdPerson, "m_bUseMouse3rdPerson", 0xA10B4C, 0, false)                             \
  X(ProcessCamOnAString, "CCam::Process_Cam_On_A_String", 0x47FE8C, 0, false)                  \
  X(PadQuery4AAC30, "pad query 0x4AAC30", 0x4AAC30, 0, false)                                  \
  X(PadQuery4AAC90, "pad query 0x4AAC90", 0x4AAC90, 0, false)                                  \
  X(PadQuery4AAC60, "pad query 0x4AAC60", 0x4AAC60, 0, false)                                  \
  X(ProcessLineOfSight, "line-of-sight query", 0x4D92D0, 0, false)                             \
  X(DisableMouseSteering, "CVehicle::m_bDisableMouseSteering", 0x69C610, 0, false)             \
  X(NewMouseControllerState, "NewMouseControllerState", 0x94D790, 0, false)                    \
  X(MouseAccelHorizontal, "CCamera::m_fMouseAccelHorzntl", 0x94DBD0, 0, false)                 \
  X(MouseAccelVertical, "CCamera::m_fMouseAccelVertical", 0xA0D964, 0, false)                  \
  /* the club's dances, stage props and booth screen */                                        \
  X(AnimAssociationVtable, "CAnimBlendAssociation vtable", 0x68308C, 0, false)                 \
  X(WorldToScreen, "world to screen projection", 0x5778B0, 0, false)                           \
  X(ObjectVtable, "CObject vtable", 0x6917A0, 0, false)                                        \
  X(ClumpForAllAtomics, "walk over a clump's atomics", 0x640D00, 0, false)                     \
  X(TexDictionaryFindNamedTexture, "named texture search", 0x64E060, 0, false)                 \
  X(RasterLock, "raster lock", 0x655530, 0, false)                                             \
  X(RasterUnlock, "raster unlock", 0x655250, 0, false)                                         \
  X(ObjectPool, "CPools::ms_pObjectPool", 0x94DBE0, 0x94CBE8, false)                           \
  X(TxdPool, "CTxdStore::ms_pTxdPool", 0x9B6A4C, 0, false)                                     \
  X(VisibleEntityCount, "visible entity count", 0xA0D1E4, 0, false)                            \
  X(VisibleEntityArray, "visible entity array", 0x7D54F8, 0, false)                            \
  X(InvisibleEntityCount, "invisible entity count", 0x978790, 0, false)                        \
  X(InvisibleEntityArray, "invisible entity array", 0x94D8E8, 0, false)                        \
  /* the club's chatter: the game's ped-comment code and data */                               \
  X(PedCommentAdd, "add a ped comment", 0x5DDF10, 0, false)                                    \
  X(PedCommentHoldWrite, "ped-comment hold write", 0x5DDDBD, 0, false)                         \
  X(PedCommentSampleCompare, "ped-comment sample compare", 0x5DDEF4, 0, false)                 \
  X(PedCommentListenerPush, "push of the ped-comment listener position", 0x5EB49C, 0, false)   \
  X(PedCommentSightCall, "ped-comment line-of-sight call", 0x5EB4A3, 0, false)                 \
  X(PedCommentQueueOffsetAdd, "add of the ped-comment queue offset", 0x5EB4F8, 0, false)       \
  X(PedCommentAddCall, "ped-comment add call", 0x5EB506, 0, false)                             \
  X(AudioManagerLoad, "load of the audio manager address", 0x5F9DAF, 0, false)                 \
  X(AudioManagerReady, "audio manager ready byte", 0x78D718, 0, false)                         \
  X(PedCommentQueue, "ped-comment queue", 0x792258, 0, false)                                  \
  X(PedCommentHold, "ped-comment queue hold byte", 0x7926E3, 0, false)                         \
  /* the city traffic: data */                                                                 \
  X(TimerTimeInMs, "CTimer::m_snTimeInMilliseconds", 0x974B2C, 0, false)                       \
  X(VehiclePool, "CPools::ms_pVehiclePool", 0xA0FDE4, 0xA0EDEC, false)                         \
  X(RoadDensityMultiplier, "road density multiplier", 0x94AE54, 0, false)                      \
  X(PathNodes, "path nodes (start of the path finder)", 0x9B6E5C, 0, false)                    \
  X(CarPathLinks, "car-path links", 0x9E6044, 0, false)                                        \
  X(NodeConnections, "path node connections", 0x9F17DC, 0, false)                              \
  X(ConnectionLinks, "car-path link of each node connection", 0xA006EC, 0, false)              \
  X(CurveThousand, "the curve code's 1000.0", 0x687058, 0, false)                              \
  /* the call sites the five game events hook */                                               \
  X(GameProcessEventSite, "game-process event call", 0x4A5DA0, 0x4A5C70, false)                \
  X(MenuManagerEventSite, "menu-manager event call", 0x4A5D33, 0x4A5C03, false)                \
  X(MenuManagerEventSite2, "menu-manager event call (second)", 0x4A612E, 0x4A5FFE, false)      \
  X(DrawingEventSite, "drawing event call", 0x4A61D6, 0x4A60A6, false)                         \
  X(DrawHudEventSite, "CHud::Draw call", 0x4A64D0, 0x4A63A0, false)                            \
  X(PedRenderEventSite, "ped render event call", 0x4FE216, 0x4FE0D6, false)                    \
  /* vtables */                                                                                \
  X(CutsceneObjectVtable, "CCutsceneObject vtable", 0x69158C, 0x690594, true)                  \
  X(AutomobileVtable, "CAutomobile vtable", 0x69AD90, 0x699D90, true)                          \
  X(BoatVtable, "CBoat vtable", 0x69B0B4, 0x69A0B4, true)                                      \
  X(HeliVtable, "CHeli vtable", 0x69C21C, 0x69B21C, true)                                      \
  X(PlaneVtable, "CPlane vtable", 0x69C3F8, 0x69B3F8, true)                                    \
  X(BikeVtable, "CBike vtable", 0x6D7B34, 0x6D6B04, true)                                      \
  /* data */                                                                                   \
  X(PadTempKeyState, "CPad::TempKeyState", 0x864A00, 0x863A08, false)                          \
  X(FrontEndMenuManager, "FrontEndMenuManager", 0x869630, 0x868638, false)                     \
  X(ModelInfoTable, "CModelInfo::ms_modelInfoPtrs", 0x92D4C8, 0x92C4D0, true)                  \
  X(CutsceneObjectArray, "CCutsceneMgr::ms_pCutsceneObjects", 0x938288, 0x937290, true)        \
  X(FontRenderState, "CFont::RenderState", 0x94B8F8, 0x94A900, false)                          \
  X(BuildingPool1, "first building entity pool", 0x97F240, 0x97E248, false)                    \
  X(BuildingPool2, "second building entity pool", 0x978834, 0x97783C, false)                   \
  X(PedPool, "CPools::ms_pPedPool", 0x97F2AC, 0x97E2B4, false)                                 \
  X(FontDetails, "CFont::Details", 0x97F820, 0x97E828, false)                                  \
  X(RsGlobal, "RsGlobal", 0x9B48D8, 0x9B38E0, false)                                           \
  X(CutsceneObjectCount, "CCutsceneMgr::ms_numCutsceneObjs", 0xA0FC74, 0xA0EC7C, true)         \
  X(CutsceneRunning, "CCutsceneMgr::ms_running", 0xA10AB2, 0xA0FABA, true)                     \
  X(ReplayMode, "CReplay::Mode", 0xA10AF6, 0xA0FAFE, true)                                     \
  X(TimerUserPause, "CTimer::m_UserPause", 0xA10B36, 0xA0FB3F, false)                          \
  X(TimerCodePause, "CTimer::m_CodePause", 0xA10B76, 0xA0FB80, false)                          \
  X(GameAudioObject, "game audio object", 0xA10B8A, 0xA0FB92, false)                           \
  /* display: the widescreen correction, the bordered window and the window-mode guard */      \
  X(DrawCalculateAspectRatio, "CDraw::CalculateAspectRatio", 0x54A270, 0, false)               \
  X(DrawSetFov, "CDraw::SetFOV", 0x54A2E0, 0, false)                                           \
  X(DrawFov, "CDraw::ms_fFOV", 0x696658, 0, false)                                             \
  X(DrawAspectRatio, "CDraw::ms_fAspectRatio", 0x94DD38, 0, false)                             \
  X(CameraWideScreenOn, "TheCamera.m_WideScreenOn", 0x7E46F5, 0, false)                        \
  X(MenuPrefsUseWideScreen, "FrontEndMenuManager.m_PrefsUseWideScreen", 0x869652, 0, false)    \
  X(MenuActive, "FrontEndMenuManager.m_bMenuActive", 0x869668, 0, false)                       \
  X(MenuVideoMode, "FrontEndMenuManager video mode (menu)", 0x86968C, 0, false)                \
  X(MenuSavedVideoMode, "FrontEndMenuManager video mode (gta_vc.set)", 0x869690, 0, false)     \
  X(RwEngineSetSubSystem, "RwEngineSetSubSystem", 0x642B10, 0, false)                          \
  X(RwEngineDeviceRequest, "RenderWare device request", 0x642940, 0, false)                    \
  X(RwEngineVideoModeCount, "RwEngineGetNumVideoModes", 0x642B40, 0, false)                    \
  X(RwEngineVideoModeInfo, "RwEngineGetVideoModeInfo", 0x642B70, 0, false)                     \
  X(RwEngineInstance, "RwEngineInstance", 0x7870C0, 0, false)                                  \
  X(GameVideoModeList, "the game's video mode list", 0x601880, 0, false)                       \
  X(SaveSettings, "CMenuManager::SaveSettings", 0x490230, 0, false)                            \
  X(SaveSettingsCallee, "SaveSettings' first callee", 0x48E020, 0, false)                      \
  X(D3dDevice, "the Direct3D device pointer", 0x7897A8, 0, false)                              \
  X(D3dResetCall, "RenderWare's device Reset call", 0x65D860, 0, false)                        \
  X(D3dPresentParameters, "the presentation parameters", 0xA0FD04, 0, false)                  \
  /* city passing: the world's sphere test beside a parked vehicle */                          \
  X(WorldSphereTest, "CWorld sphere test against the world", 0x4D3F40, 0, false)

// Enumerators take consecutive values from 0 in the list's order, and Count lands one past the
// last row, so it equals the number of rows and is the bound SymbolAddress checks. Adding a symbol
// means adding one X line; the enum and the table pick it up together. Inserting a line in the
// middle shifts the value of every later enumerator, so a Sym's number only holds for one build of
// the list. The uint16_t base allows at most 65535 rows, since Count itself must fit.
enum class Sym : uint16_t {
// Keeps only the first column, the identifier; the name, both addresses and the flag are dropped
// in this expansion.
#define QL_SYMBOL_ENUM(sym, name, en10, steam, translated) sym,
  QL_GAME_SYMBOLS(QL_SYMBOL_ENUM)
#undef QL_SYMBOL_ENUM
      Count
};

// One entry per Sym, filled from the list's columns two to five; the member order here must match
// the brace order in QL_SYMBOL_ROW, because aggregate initialisation assigns by position, not by
// name.
struct SymbolRow {
  // The description from the list's second column: free text with spaces and punctuation, not an
  // identifier, and several rows describe code by its role rather than by a game name.
  const char* name;
  // The 1.0 EN address as the game's image lays it out, before any rebasing; Resolve hands it to
  // RebaseGameAddress only when it is not 0.
  GameAddr en10;
  // The Steam address, or 0 for the rows known only for 1.0 EN; for such a row SymbolAddress under
  // the Steam build returns 0 and Resolve returns 0 without rebasing. For example
  // ModelInfoTableLoad carries 0x40B821 in the 1.0 EN column and 0 here.
  GameAddr steam;
  // Only rows with this flag are counted into kTranslatedSymbolCount and copied into
  // kSteamToRetail; both columns are copied as they are, so a 0 in either would land in the pairs
  // unchanged.
  bool translated;  // one of the built-in Steam addresses TranslateSteamAddress maps
};

// inline constexpr gives one table shared by every translation unit that includes this header and
// usable in constant expressions; its row order is the enum's order, which is what lets Row index
// it by the enumerator's value.
inline constexpr SymbolRow kSymbols[] = {
#define QL_SYMBOL_ROW(sym, name, en10, steam, translated) {name, en10, steam, translated},
    QL_GAME_SYMBOLS(QL_SYMBOL_ROW)
#undef QL_SYMBOL_ROW
};
// Both expansions come from the same list, so this only fails if one of the two macros stops
// emitting exactly one item per X line, for example a row macro that produces two initialisers.
static_assert(std::size(kSymbols) == static_cast<size_t>(Sym::Count));

// Indexes without a bounds check, so the caller must pass a value below Sym::Count; SymbolAddress
// tests that bound first, so a value cast from outside the enum returns 0 there instead of
// reaching the array. The reference points into the static table and stays valid for the whole
// run.
constexpr const SymbolRow& Row(Sym s) { return kSymbols[static_cast<size_t>(s)]; }
// Compile-time 1.0 EN value of a symbol, not rebased; for example En10(Sym::EntityPreRender) is
// 0x488810. Unlike SymbolAddress it does not depend on the running build, so it can appear in
// constant initialisers.
constexpr GameAddr En10(Sym s) { return Row(s).en10; }
// Same for the Steam column; it yields 0 for rows known only on 1.0 EN, for example
// Steam(Sym::AnimBlend), so a constant built from it has to allow for zero.
constexpr GameAddr Steam(Sym s) { return Row(s).steam; }

// The build address of a symbol (not rebased); 0 for an unknown build or a
// value the build does not have.
GameAddr SymbolAddress(Sym s, int gameVersion);
// The address in the running process for the running build; 0 when unknown.
uintptr_t Resolve(Sym s);

// The (Steam, 1.0 EN) pairs of the translated rows, sorted by Steam address.
struct SteamAddressPair {
  // Taken from the row's steam column; the pairs are ordered by this field.
  uint32_t steam;
  // The same row's en10 value, the 1.0 EN address paired with that Steam one.
  uint32_t retail;
};
// Counted at compile time by an immediately invoked lambda so the pair array gets exactly one slot
// per flagged row; with the rows as listed this comes to 35. A list with no flagged row would give
// a zero-length array.
constexpr size_t kTranslatedSymbolCount = [] {
  size_t n = 0;
  // Uses the same translated test as the filling loop of kSteamToRetail; if the two tests
  // differed, the filler would either write past the array, which fails constant evaluation, or
  // leave {0, 0} pairs at the end, which the sort would then move to the front.
  for (const SymbolRow& r : kSymbols) n += r.translated ? 1 : 0;
  return n;
}();
using SteamAddressPairs = std::array<SteamAddressPair, kTranslatedSymbolCount>;
// Built and sorted during compilation, since a constexpr variable forces constant evaluation; the
// pairs cost nothing at start-up, and an index error here is a compile error rather than a
// run-time fault.
constexpr SteamAddressPairs kSteamToRetail = [] {
  // Value-initialised, so every slot starts as {0, 0} before the filler overwrites it.
  SteamAddressPairs out{};
  // Next free slot; after the loop it equals kTranslatedSymbolCount.
  size_t n = 0;
  // Copies flagged rows in list order, Steam first and 1.0 EN second, matching the pair's field
  // order.
  for (const SymbolRow& r : kSymbols)
    if (r.translated) out[n++] = {r.steam, r.en10};
  // Insertion sort on the steam field: each pass takes element i and swaps it leftwards while its
  // left neighbour has a larger Steam address. The strict comparison keeps equal Steam addresses
  // in list order, so the sort is stable. With the rows as listed the flagged Steam values already
  // ascend and no swap happens; a flagged row appended at the end with a Steam value of 0x500000
  // would move left past every larger value until it followed 0x4E0400.
  for (size_t i = 1; i < out.size(); ++i)
    for (size_t j = i; j > 0 && out[j - 1].steam > out[j].steam; --j) {
      // Swaps through a temporary copy; the three assignments exchange neighbours j - 1 and j,
      // after which j steps left to compare the moved pair with its new neighbour.
      const SteamAddressPair t = out[j];
      out[j] = out[j - 1];
      out[j - 1] = t;
    }
  // Returned whole; the order of kSteamToRetail is fixed here, not by where flagged rows appear in
  // the list.
  return out;
}();

}  // namespace game
