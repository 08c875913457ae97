#pragma once

/*  Every operation of the host table a module receives, one row per slot, in slot order:
        ZT_HOST_SLOT (number, name, result type, (parameter types))
    Modules built elsewhere call these by position, so a row never moves and a slot that does
    nothing keeps its row. Slot 0 is the table's deleting destructor and has no row here; ZTHost
    declares it first, and ZTHost.h checks at compile time that the rows run 1..303 without gaps.

    Parameter names are comments: the default bodies ZTHost generates ignore their arguments.
    Texts are zero-terminated UTF-8 owned by the caller; bools travel as one byte; colours given
    as four bytes are red, green, blue, alpha. */

#define ZT_HOST_CORE_SLOTS(SLOT) \
    SLOT (1,  GetAudioInput,            void,              (int /*bus*/, double* /*left*/, double* /*right*/)) \
    SLOT (2,  SetAudioOutput,           void,              (int /*bus*/, double /*left*/, double /*right*/)) \
    SLOT (3,  GetMidiInput,             juce::MidiBuffer*, ()) \
    SLOT (4,  SetInitialSize,           void,              (int /*width*/, int /*height*/)) \
    SLOT (5,  SetModuleSkin,            void,              (const char* /*name*/)) \
    SLOT (6,  ShowAboutBox,             void,              ()) \
    SLOT (7,  Unused7,                  void,              ()) \
    SLOT (8,  AddUndoData,              bool,              (const char* /*name*/, const char* /*transaction*/, const void* /*undoData*/, int /*undoSize*/, const void* /*redoData*/, int /*redoSize*/)) \
    SLOT (9,  AddUndoValue,             bool,              (const char* /*name*/, const char* /*transaction*/, double /*undoValue*/, double /*redoValue*/)) \
    SLOT (10, SetMPEValue,              void,              (int /*dimension*/, int /*channel*/, double /*value*/, double /*secondValue*/, bool /*force*/)) \
    SLOT (11, ShowMessage,              void,              (int /*kind*/, const char* /*title*/, const char* /*message*/)) \
    SLOT (12, ZoomToComponent,          void,              (int /*id*/, double /*factor*/)) \
    SLOT (13, AddToToolbar,             void,              (int /*id*/)) \
    SLOT (14, GetPluginName,            const char*,       ()) \
    SLOT (15, StartGuiTimer,            void,              (int /*timerId*/, int /*intervalMs*/)) \
    SLOT (16, StopGuiTimer,             void,              (int /*timerId*/)) \
    SLOT (17, IsGuiTimerRunning,        bool,              (int /*timerId*/)) \
    SLOT (18, QueryHost,                bool,              (int /*code*/, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, void* /*argument8*/, std::intptr_t, std::intptr_t, void* /*argument11*/)) \
    SLOT (19, ChooseFileToOpen,         bool,              (const char* /*title*/, const char* /*initialPath*/, const char* /*patterns*/, char* /*result*/)) \
    SLOT (20, ChooseFileToSave,         bool,              (const char* /*title*/, const char* /*initialPath*/, const char* /*patterns*/, char* /*result*/)) \
    SLOT (21, AskForText,               void,              (const char* /*tag*/, int /*kind*/, const char* /*text1*/, const char* /*text2*/, const char* /*text3*/)) \
    SLOT (22, CallOnMessageThread,      void*,             (ZTMessageThreadFunction /*function*/, void* /*data*/)) \
    SLOT (23, AddModuleNote,            void,              (const char* /*text*/)) \
    SLOT (24, IsSpecialPresetCategory,  bool,              (const char* /*name*/)) \
    SLOT (25, SaveUserPreset,           bool,              (const char* /*name*/, const char* /*category*/)) \
    SLOT (26, ComponentSetValue,        void,              (int /*id*/, double /*value*/, bool /*notifyHost*/)) \
    SLOT (27, ComponentAddChild,        bool,              (int /*parentId*/, int /*childId*/)) \
    SLOT (28, ComponentRemoveChild,     bool,              (int /*parentId*/, int /*childId*/)) \
    SLOT (29, Unused29,                 void,              (int /*id*/, int)) \
    SLOT (30, ComponentSetZOrder,       void,              (int /*id*/, int /*index*/)) \
    SLOT (31, ComponentSetTransparency, void,              (int /*id*/, double /*transparency*/)) \
    SLOT (32, ComponentSetSkin,         void,              (int /*id*/, const char* /*skinName*/)) \
    SLOT (33, ComponentSetEnabled,      void,              (int /*id*/, bool /*enabled*/)) \
    SLOT (34, ComponentSetVisible,      void,              (int /*id*/, bool /*visible*/)) \
    SLOT (35, ComponentSetPosition,     void,              (int /*id*/, int /*x*/, int /*y*/)) \
    SLOT (36, ComponentSetSize,         void,              (int /*id*/, int /*width*/, int /*height*/)) \
    SLOT (37, ComponentSetMouseForwarded, void,            (int /*id*/, bool /*forwarded*/)) \
    SLOT (38, ComponentDelete,          void,              (int /*id*/)) \
    SLOT (39, ComponentMakeAutomatable, void,              (int /*id*/, int /*parameterIndex*/)) \
    SLOT (40, ComponentSetNotUndoable,  void,              (int /*id*/)) \
    SLOT (41, ComponentSetForwardClicksWhenDisabled, void, (int /*id*/, bool /*forward*/)) \
    SLOT (42, ComponentToFront,         void,              (int /*id*/, bool /*grabFocus*/)) \
    SLOT (43, ComponentToBack,          void,              (int /*id*/))

#define ZT_HOST_WIDGET_SLOTS_A(SLOT) \
    SLOT (44, KnobCreate,               int,    (ZTControlDescriptor* /*descriptor*/, double /*minimum*/, double /*maximum*/, double /*defaultValue*/)) \
    SLOT (45, KnobSetRotaryRange,       void,   (int /*id*/, float /*startDegrees*/, float /*endDegrees*/)) \
    SLOT (46, KnobSetDragSensitivity,   void,   (int /*id*/, double /*factor*/)) \
    SLOT (47, KnobSetRange,             void,   (int /*id*/, double /*minimum*/, double /*maximum*/, double /*defaultValue*/, bool /*bipolar*/, int /*steps*/)) \
    SLOT (48, KnobSetDialRing,          void,   (int /*id*/, const char* /*name*/)) \
    SLOT (49, KnobSetRingFollowsValue,  void,   (int /*id*/, bool /*follows*/)) \
    SLOT (50, KnobSetRingValue,         void,   (int /*id*/, double /*value*/)) \
    SLOT (51, KnobSetSkew,              void,   (int /*id*/, double /*skew*/, bool /*symmetric*/)) \
    SLOT (52, KnobSetSkewFromMidPoint,  void,   (int /*id*/, double /*mid*/)) \
    SLOT (53, KnobValueToNormalised,    double, (int /*id*/, double /*value*/)) \
    SLOT (54, KnobGetNormalisedValue,   double, (int /*id*/)) \
    SLOT (55, KnobNormalisedToValue,    double, (int /*id*/, double /*normalised*/)) \
    SLOT (56, KnobSetLayerRotation,     void,   (int /*id*/, bool /*back*/, bool /*top*/, bool /*topmost*/)) \
    SLOT (57, KnobSetWrapAround,        void,   (int /*id*/, bool /*wrap*/)) \
    SLOT (58, ButtonCreate,             int,    (ZTControlDescriptor* /*descriptor*/)) \
    SLOT (59, ButtonSetOverlay,         void,   (int /*id*/, const char* /*name*/)) \
    SLOT (60, ButtonSetStateOverlay,    void,   (int /*id*/, const char* /*name*/, int /*state*/)) \
    SLOT (61, ButtonSetAutoRepeat,      void,   (int /*id*/, bool /*repeat*/)) \
    SLOT (62, ButtonShowContent,        void,   (int /*id*/, bool /*show*/)) \
    SLOT (63, ButtonSetContentArea,     void,   (int /*id*/, const int* /*xywh*/)) \
    SLOT (64, ButtonSetFont,            void,   (int /*id*/, const char* /*fontName*/, int /*height*/, bool /*bold*/, bool /*italic*/)) \
    SLOT (65, ButtonSetText,            void,   (int /*id*/, const char* /*text*/)) \
    SLOT (66, ButtonSetJustification,   void,   (int /*id*/, int /*index*/)) \
    SLOT (67, ButtonSetGroupDrag,       void,   (int /*id*/, bool /*on*/)) \
    SLOT (68, ButtonSetTextColour,      void,   (int /*id*/, juce::uint32 /*argb*/)) \
    SLOT (69, ButtonSetStateTextColour, void,   (int /*id*/, juce::uint32 /*argb*/, int /*state*/)) \
    SLOT (70, ButtonDragFileOut,        bool,   (int /*id*/, const char* /*path*/)) \
    SLOT (71, SliderCreate,             int,    (ZTControlDescriptor* /*descriptor*/, juce::uint8 /*style*/, double /*minimum*/, double /*maximum*/, double /*defaultValue*/, int /*steps*/)) \
    SLOT (72, SliderSetSkew,            void,   (int /*id*/, double /*skew*/, bool /*symmetric*/)) \
    SLOT (73, SliderSetSkewFromMidPoint, void,  (int /*id*/, double /*mid*/)) \
    SLOT (74, SliderSetRange,           void,   (int /*id*/, double /*minimum*/, double /*maximum*/, double /*defaultValue*/, int /*steps*/)) \
    SLOT (75, SliderSetDragSensitivity, void,   (int /*id*/, double /*factor*/)) \
    SLOT (76, SliderSetHandleSize,      void,   (int /*id*/, int /*width*/, int /*height*/)) \
    SLOT (77, SliderSetTrackThickness,  void,   (int /*id*/, int /*thickness*/)) \
    SLOT (78, SliderSetRelativeDrag,    void,   (int /*id*/, bool /*relative*/)) \
    SLOT (79, SliderSetTrackStartInset, void,   (int /*id*/, int /*pixels*/)) \
    SLOT (80, SliderSetTrackEndInset,   void,   (int /*id*/, int /*pixels*/)) \
    SLOT (81, SliderValueToNormalised,  double, (int /*id*/, double /*value*/)) \
    SLOT (82, SliderGetNormalisedValue, double, (int /*id*/)) \
    SLOT (83, SliderNormalisedToValue,  double, (int /*id*/, double /*normalised*/)) \
    SLOT (84, SliderSetSlant,           void,   (int /*id*/, int /*bottomOffset*/, int /*topOffset*/)) \
    SLOT (85, SliderSetHandleTravelInsets, void, (int /*id*/, int /*top*/, int /*bottom*/)) \
    SLOT (86, SliderSetUseHitShape,     void,   (int /*id*/, bool /*use*/)) \
    SLOT (87, SliderSetHitShapeInsets,  void,   (int /*id*/, int /*left*/, int /*right*/, int /*top*/, int /*bottom*/)) \
    SLOT (88, SwitchCreate,             int,    (ZTControlDescriptor* /*descriptor*/, int /*defaultPosition*/)) \
    SLOT (89, SwitchGetNumPositions,    int,    (int /*id*/)) \
    SLOT (90, SwitchSetDragSensitivity, void,   (int /*id*/, double /*factor*/)) \
    SLOT (91, SwitchSetDefault,         void,   (int /*id*/, int /*position*/))

#define ZT_HOST_WIDGET_SLOTS_B(SLOT) \
    SLOT (92,  LabelCreate,                 int,  (ZTControlDescriptor* /*descriptor*/, const char* /*text*/)) \
    SLOT (93,  LabelSetText,                void, (int /*id*/, const char* /*text*/)) \
    SLOT (94,  LabelSetTextColour,          void, (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (95,  LabelSetBackgroundColour,    void, (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (96,  LabelSetOutlineColour,       void, (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (97,  LabelSetEditingBackgroundColour, void, (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (98,  LabelSetFont,                void, (int /*id*/, const char* /*fontName*/, int /*height*/, bool /*bold*/, bool /*italic*/)) \
    SLOT (99,  LabelSetJustification,       void, (int /*id*/, int /*justificationFlags*/)) \
    SLOT (100, LabelSetHoverTextColour,     void, (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (101, LabelSetHoverColouring,      void, (int /*id*/, bool /*on*/)) \
    SLOT (102, LabelSetNumberEditing,       void, (int /*id*/, bool /*on*/)) \
    SLOT (103, LabelSetNumberRange,         void, (int /*id*/, int /*minimum*/, int /*maximum*/)) \
    SLOT (104, LabelSetNumberStep,          void, (int /*id*/, int /*step*/)) \
    SLOT (105, LabelSetNumberWheel,         void, (int /*id*/, bool /*on*/)) \
    SLOT (106, LabelSetEditingTextColour,   void, (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (107, LabelSetEditingOutlineColour, void, (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (108, LabelSetBorder,              void, (int /*id*/, int /*pixels*/)) \
    SLOT (109, LabelSetEditable,            void, (int /*id*/, bool /*onSingleClick*/, bool /*onDoubleClick*/)) \
    SLOT (110, LabelSetMultiLine,           void, (int /*id*/, bool /*on*/)) \
    SLOT (111, LabelSetHorizontalScale,     void, (int /*id*/, double /*scale*/)) \
    SLOT (112, LabelSetKerning,             void, (int /*id*/, float /*factor*/)) \
    SLOT (113, LabelSetLineSpacing,         void, (int /*id*/, float /*spacing*/)) \
    SLOT (114, LabelSetMaxLines,            void, (int /*id*/, int /*lines*/)) \
    SLOT (115, LEDCreate,                   int,  (ZTControlDescriptor* /*descriptor*/)) \
    SLOT (116, LEDFlash,                    void, (int /*id*/, int /*milliseconds*/)) \
    SLOT (117, LEDBlink,                    void, (int /*id*/, int /*periodMs*/, int /*onTimeMs*/)) \
    SLOT (118, LEDStopBlink,                void, (int /*id*/)) \
    SLOT (119, AnalogVUMeterCreate,         int,  (ZTControlDescriptor* /*descriptor*/)) \
    SLOT (120, DigitalCounterCreate,        int,  (ZTControlDescriptor* /*descriptor*/, int /*digitCount*/)) \
    SLOT (121, DigitalCounterClearSegments, void, (int /*id*/, int /*digit*/)) \
    SLOT (122, DigitalCounterSetSegments,   void, (int /*id*/, int /*digit*/, int /*mask*/)) \
    SLOT (123, DigitalCounterSetJustification, void, (int /*id*/, int /*index*/)) \
    SLOT (124, EllipseCreate,               int,  (ZTControlDescriptor* /*descriptor*/)) \
    SLOT (125, EllipseSetFillColour,        void, (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (126, EllipseSetOutlineColour,     void, (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (127, EllipseSetOutlineThickness,  void, (int /*id*/, int /*thickness*/)) \
    SLOT (128, ImageCreate,                 int,  (ZTControlDescriptor* /*descriptor*/, bool /*animation*/)) \
    SLOT (129, ImageSetImage,               void, (int /*id*/, const char* /*name*/)) \
    SLOT (130, ImageAddFrame,               void, (int /*id*/, const char* /*name*/)) \
    SLOT (131, ImageAddFrameFromMemory,     void, (int /*id*/, const void* /*data*/, int /*size*/)) \
    SLOT (132, ImageClearFrames,            void, (int /*id*/)) \
    SLOT (133, ImageGetFrameCount,          int,  (int /*id*/)) \
    SLOT (134, ImageSetFrame,               void, (int /*id*/, int /*frame*/)) \
    SLOT (135, ImageGetFrame,               int,  (int /*id*/)) \
    SLOT (136, ImageSetSpeed,               void, (int /*id*/, int /*intervalMs*/, float /*framesPerTick*/, bool /*restartNow*/)) \
    SLOT (137, ImageSetInterval,            void, (int /*id*/, int /*intervalMs*/, bool /*restartNow*/)) \
    SLOT (138, ImageSetLoop,                void, (int /*id*/, bool /*loop*/)) \
    SLOT (139, ImageSetPlayMode,            void, (int /*id*/, int /*mode*/)) \
    SLOT (140, ImagePlay,                   void, (int /*id*/, int /*mode*/, bool /*loop*/, int /*intervalMs*/, int /*startFrame*/)) \
    SLOT (141, ImageGetData,                const void*, (int /*id*/, const char* /*name*/, int* /*size*/)) \
    SLOT (142, ImageReleaseData,            void, (int /*id*/, const char* /*name*/)) \
    SLOT (143, ImageSetImagePair,           void, (int /*id*/, const char* /*name*/, const char* /*secondName*/)) \
    SLOT (144, ImageAddFramePair,           void, (int /*id*/, const char* /*name*/, const char* /*secondName*/)) \
    SLOT (145, ImageSetFilmstrip,           void, (int /*id*/, bool /*on*/, int /*frameWidth*/, int /*frameHeight*/)) \
    SLOT (146, ImageSetFrameGrid,           void, (int /*id*/, int /*rows*/, int /*columns*/, int /*frameCount*/)) \
    SLOT (147, ImageStop,                   void, (int /*id*/)) \
    SLOT (148, ImageSetFrameCallback,       void, (int /*id*/, ZTImageFrameCallback /*callback*/, void* /*context*/)) \
    SLOT (149, ImageSetRotation,            void, (int /*id*/, float /*radians*/)) \
    SLOT (150, ImageSetRotationCentre,      void, (int /*id*/, juce::Point<float> /*centre*/))

#define ZT_HOST_KEYBOARD_SLOTS(SLOT) \
    SLOT (151, CreateKeyboard,                  int,  (ZTControlDescriptor* /*descriptor*/, int /*orientation*/)) \
    SLOT (152, SetKeyboardColours,              void, (int /*id*/, juce::uint32, juce::uint32, juce::uint32, juce::uint32, juce::uint32, juce::uint32, juce::uint32, juce::uint32, juce::uint32, juce::uint32)) \
    SLOT (153, SetKeyboardKeyWidth,             void, (int /*id*/, float /*keyWidth*/, float /*blackWidthRatio*/, float /*blackLengthRatio*/)) \
    SLOT (154, SetKeyboardRange,                void, (int /*id*/, int /*lowest*/, int /*highest*/)) \
    SLOT (155, SetKeyboardScrollButtonsVisible, void, (int /*id*/, bool /*visible*/)) \
    SLOT (156, SetKeyboardScrollButtonWidth,    void, (int /*id*/, int /*width*/)) \
    SLOT (157, SetKeyboardVelocity,             void, (int /*id*/, float /*velocity*/, bool /*usePointerPosition*/)) \
    SLOT (158, SetKeyboardMidiChannel,          void, (int /*id*/, int /*channel*/)) \
    SLOT (159, IsKeyboardNoteOn,                bool, (int /*id*/, int /*channel*/, int /*note*/)) \
    SLOT (160, KeyboardNoteOn,                  void, (int /*id*/, int /*channel*/, int /*note*/, float /*velocity*/)) \
    SLOT (161, KeyboardNoteOff,                 void, (int /*id*/, int /*channel*/, int /*note*/, float /*velocity*/)) \
    SLOT (162, KeyboardAllNotesOff,             void, (int /*id*/, int /*channel*/)) \
    SLOT (163, SetKeyboardKeyLabel,             void, (int /*id*/, int /*note*/, const char* /*text*/)) \
    SLOT (164, RemoveKeyboardKeyLabel,          void, (int /*id*/, int /*note*/)) \
    SLOT (165, ClearKeyboardKeyLabels,          void, (int /*id*/)) \
    SLOT (166, SetKeyboardKeyMapping,           void, (int /*id*/, int /*keyCode*/, int /*noteOffset*/)) \
    SLOT (167, RemoveKeyboardKeyMapping,        void, (int /*id*/, int /*noteOffset*/)) \
    SLOT (168, SetKeyboardKeyMappingOctave,     void, (int /*id*/, int /*octave*/)) \
    SLOT (169, SetKeyboardShowKeyLabels,        void, (int /*id*/, bool /*show*/)) \
    SLOT (170, SetKeyboardOctaveForMiddleC,     void, (int /*id*/, int /*octave*/)) \
    SLOT (171, GetKeyboardOctaveForMiddleC,     int,  (int /*id*/))

#define ZT_HOST_WIDGET_SLOTS_C(SLOT) \
    SLOT (172, LineCreate,                  int,  (ZTControlDescriptor* /*descriptor*/)) \
    SLOT (173, LineSetColour,               void, (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (174, LineSetThickness,            void, (int /*id*/, float /*thickness*/)) \
    SLOT (175, LineSetStart,                void, (int /*id*/, int /*x*/, int /*y*/)) \
    SLOT (176, LineSetEnd,                  void, (int /*id*/, int /*x*/, int /*y*/)) \
    SLOT (177, LineSetPoints,               void, (int /*id*/, int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/)) \
    SLOT (178, LineSetArrow,                void, (int /*id*/, bool /*on*/)) \
    SLOT (179, LineSetArrowWidth,           void, (int /*id*/, float /*width*/)) \
    SLOT (180, LineSetArrowLength,          void, (int /*id*/, float /*length*/)) \
    SLOT (181, RectangleCreate,             int,  (ZTControlDescriptor* /*descriptor*/)) \
    SLOT (182, RectangleSetFillColour,      void, (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (183, RectangleSetOutlineColour,   void, (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (184, RectangleSetOutlineThickness, void, (int /*id*/, int /*thickness*/)) \
    SLOT (185, RectangleSetCornerRadius,    void, (int /*id*/, int /*radius*/)) \
    SLOT (186, ScrollbarCreate,             int,  (ZTControlDescriptor* /*descriptor*/, bool /*vertical*/, bool /*autoHide*/)) \
    SLOT (187, ScrollbarSetRangeLimits,     void, (int /*id*/, int /*minimum*/, int /*maximum*/)) \
    SLOT (188, ScrollbarSetRangeSize,       void, (int /*id*/, int /*size*/)) \
    SLOT (189, ScrollbarSetStepSize,        void, (int /*id*/, int /*step*/)) \
    SLOT (190, ScrollbarSetPosition,        void, (int /*id*/, int /*start*/)) \
    SLOT (191, ScrollbarSetThumbColour,     void, (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (192, ScrollbarSetBackgroundColour, void, (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (193, ScrollbarSetThumbCornerSize, void, (int /*id*/, double /*size*/))

#define ZT_HOST_SOUND_SLOTS(SLOT) \
    SLOT (194, CreateSound,                 int,         (ZTControlDescriptor* /*descriptor*/)) \
    SLOT (195, LoadSoundFromMemory,         bool,        (int /*id*/, const void* /*data*/, int /*size*/)) \
    SLOT (196, LoadSoundFromFile,           bool,        (int /*id*/, const char* /*path*/)) \
    SLOT (197, LoadSoundFromResource,       bool,        (int /*id*/, const char* /*name*/)) \
    SLOT (198, SetSoundSamples,             bool,        (int /*id*/, const float* /*left*/, const float* /*right*/, int /*count*/, double /*sampleRate*/)) \
    SLOT (199, GetSoundMetadata,            const char*, (int /*id*/, const char* /*key*/)) \
    SLOT (200, RenderSoundSamples,          int,         (int /*id*/, int /*maximumCount*/, float* /*left*/, float* /*right*/)) \
    SLOT (201, GetSoundLength,              int,         (int /*id*/)) \
    SLOT (202, GetSoundSampleRate,          double,      (int /*id*/)) \
    SLOT (203, SetSoundResampling,          void,        (int /*id*/, bool /*on*/)) \
    SLOT (204, IsSoundStereo,               bool,        (int /*id*/)) \
    SLOT (205, GetSoundPosition,            int,         (int /*id*/)) \
    SLOT (206, SetSoundPosition,            bool,        (int /*id*/, int /*position*/)) \
    SLOT (207, IsSoundLooping,              bool,        (int /*id*/)) \
    SLOT (208, SetSoundLooping,             void,        (int /*id*/, bool /*looping*/)) \
    SLOT (209, IsSoundPlaying,              bool,        (int /*id*/)) \
    SLOT (210, PlaySound,                   void,        (int /*id*/, bool /*deleteWhenStopped*/)) \
    SLOT (211, StopSound,                   void,        (int /*id*/)) \
    SLOT (212, SetSoundOutputSampleRate,    void,        (int /*id*/, double /*rate*/)) \
    SLOT (213, CreateSoundView,             int,         (ZTControlDescriptor* /*descriptor*/, bool /*interactive*/, int /*msPerThumbnailSample*/)) \
    SLOT (214, SetSoundViewColours,         void,        (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8, juce::uint8, juce::uint8, juce::uint8, juce::uint8, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (215, SetSoundViewPlayedColour,    void,        (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (216, SetSoundViewWaveformColour,  void,        (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (217, SetSoundViewBackgroundColour, void,       (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (218, SetSoundViewFourthColour,    void,        (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8))

#define ZT_HOST_WIDGET_SLOTS_D(SLOT) \
    SLOT (219, ToggleCreate,                int,  (ZTControlDescriptor* /*descriptor*/, juce::uint8 /*initialState*/, int /*radioGroupId*/)) \
    SLOT (220, ToggleSetOnOverlayImage,     void, (int /*id*/, const char* /*name*/, int /*state*/)) \
    SLOT (221, ToggleSetOnTextColour,       void, (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8, int /*state*/)) \
    SLOT (222, VUMeterCreate,               int,  (ZTControlDescriptor* /*descriptor*/)) \
    SLOT (223, CreateCanvas,                int,  (ZTControlDescriptor* /*descriptor*/, int /*width*/, int /*height*/)) \
    SLOT (224, SetCanvasHighResolution,     void, (int /*id*/, bool /*on*/)) \
    SLOT (225, RepaintCanvas,               void, (int /*id*/)) \
    SLOT (226, RepaintCanvasArea,           void, (int /*id*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/)) \
    SLOT (227, CreateJack,                  int,  (ZTControlDescriptor* /*descriptor*/, int /*kind*/)) \
    SLOT (228, AddJackToMultiJack,          void, (int /*jackId*/, int /*multiJackId*/)) \
    SLOT (229, CreateMultiJack,             int,  (ZTControlDescriptor* /*descriptor*/, int /*kind*/)) \
    SLOT (230, SetKeyboardOrientation,      void, (int /*id*/, int /*orientation*/)) \
    SLOT (231, KeyboardProcessMidiBuffer,   void, (int /*id*/, juce::MidiBuffer* /*buffer*/)) \
    SLOT (232, CurveCreate,                 int,  (ZTControlDescriptor* /*descriptor*/)) \
    SLOT (233, CurveSetRange,               void, (int /*id*/, float /*a*/, float /*b*/)) \
    SLOT (234, CurveSetStartLevel,          void, (int /*id*/, float /*level*/)) \
    SLOT (235, CurveSetEndLevel,            void, (int /*id*/, float /*level*/)) \
    SLOT (236, CurveSetControlPoint1,       void, (int /*id*/, float /*x*/, float /*y*/)) \
    SLOT (237, CurveSetControlPoint2,       void, (int /*id*/, float /*x*/, float /*y*/)) \
    SLOT (238, CurveSetCurveThickness,      void, (int /*id*/, float /*thickness*/)) \
    SLOT (239, CurveSetBorderThickness,     void, (int /*id*/, float /*thickness*/)) \
    SLOT (240, CurveSetRoundedCorners,      void, (int /*id*/, bool /*on*/)) \
    SLOT (241, CurveSetEditable,            void, (int /*id*/, bool /*on*/)) \
    SLOT (242, CurveSetHorizontal,          void, (int /*id*/, bool /*on*/)) \
    SLOT (243, CurveSetBackgroundColour,    void, (int /*id*/, juce::uint32 /*argb*/, int /*index*/)) \
    SLOT (244, CurveSetCurveColour,         void, (int /*id*/, juce::uint32 /*argb*/, int /*index*/)) \
    SLOT (245, CurveSetBorderColour,        void, (int /*id*/, juce::uint32 /*argb*/, int /*index*/)) \
    SLOT (246, CurveSetGuideColour,         void, (int /*id*/, juce::uint32 /*argb*/, int /*index*/)) \
    SLOT (247, CurveSetOrder,               void, (int /*id*/, int /*order*/)) \
    SLOT (248, CurveSetControlMode,         void, (int /*id*/, int /*mode*/)) \
    SLOT (249, CurveIsEditable,             bool, (int /*id*/)) \
    SLOT (250, CurveGetEditable,            bool, (int /*id*/)) \
    SLOT (251, CurveGetControlMode,         int,  (int /*id*/)) \
    SLOT (252, CurveGetOrder,               int,  (int /*id*/)) \
    SLOT (253, CurveGetControlPointPositions, void, (int /*id*/, juce::Point<float>* /*p1*/, juce::Point<float>* /*p2*/)) \
    SLOT (254, CurveGetEndPointPositions,   void, (int /*id*/, juce::Point<float>* /*start*/, juce::Point<float>* /*end*/)) \
    SLOT (255, CurveGetNormalisedControlPoints, void, (int /*id*/, float* /*x1*/, float* /*y1*/, float* /*x2*/, float* /*y2*/)) \
    SLOT (256, CurveEvaluate,               juce::Point<float>, (int /*id*/, float /*t*/)) \
    SLOT (257, CurveGetPoint,               juce::Point<float>, (int /*id*/, float /*t*/))

#define ZT_HOST_LATE_SLOTS(SLOT) \
    SLOT (258, ShowPopupMenu,               int,  (const char* const* /*texts*/, int /*count*/, int /*tickedIndex*/, int /*componentId*/)) \
    SLOT (259, SendMidiMessage,             void, (const juce::MidiMessage* /*message*/)) \
    SLOT (260, SetOversampling,             void, (int /*factor*/)) \
    SLOT (261, AskQuestion,                 void, (const char* /*tag*/, const char* /*title*/, const char* /*question*/)) \
    SLOT (262, HasPluginProperty,           bool, (const char* /*name*/)) \
    SLOT (263, RemovePluginProperty,        bool, (const char* /*name*/)) \
    SLOT (264, GetPluginProperty,           juce::var, (const char* /*name*/)) \
    SLOT (265, GetPluginPropertyDataSize,   int,  (const char* /*name*/)) \
    SLOT (266, GetPluginPropertyData,       bool, (const char* /*name*/, void* /*destination*/)) \
    SLOT (267, SetPluginPropertyData,       void, (const char* /*name*/, const void* /*data*/, int /*size*/)) \
    SLOT (268, SetPluginProperty,           void, (const char* /*name*/, const juce::var& /*value*/)) \
    SLOT (269, ComponentContainerAddGroup,  void, (int /*id*/, const char* /*name*/)) \
    SLOT (270, ComponentContainerCreate,    int,  (ZTControlDescriptor* /*descriptor*/)) \
    SLOT (271, ComponentContainerRemoveGroup, void, (int /*id*/, const char* /*name*/)) \
    SLOT (272, ComponentContainerShowGroup, void, (int /*id*/, const char* /*name*/)) \
    SLOT (273, ComponentContainerAddToGroup, void, (int /*id*/, int /*childId*/, const char* /*groupName*/)) \
    SLOT (274, ComponentContainerRemoveFromGroup, void, (int /*id*/, int /*childId*/, const char* /*groupName*/)) \
    SLOT (275, ComponentContainerAddChild,  bool, (int /*id*/, int /*childId*/)) \
    SLOT (276, ComponentContainerAddChild2, bool, (int /*id*/, int /*childId*/)) \
    SLOT (277, ComponentContainerShowAll,   void, (int /*id*/)) \
    SLOT (278, ADSRCreate,                  int,  (ZTControlDescriptor* /*descriptor*/)) \
    SLOT (279, ADSRSetAttackTimeRange,      void, (int /*id*/, double /*minimum*/, double /*maximum*/)) \
    SLOT (280, ADSRSetDecayTimeRange,       void, (int /*id*/, double /*minimum*/, double /*maximum*/)) \
    SLOT (281, ADSRSetSustainLevelRange,    void, (int /*id*/, double /*minimum*/, double /*maximum*/)) \
    SLOT (282, ADSRSetReleaseTimeRange,     void, (int /*id*/, double /*minimum*/, double /*maximum*/)) \
    SLOT (283, ADSRSetAttackTime,           void, (int /*id*/, double /*time*/)) \
    SLOT (284, ADSRSetDecayTime,            void, (int /*id*/, double /*time*/)) \
    SLOT (285, ADSRSetSustainLevel,         void, (int /*id*/, double /*level*/)) \
    SLOT (286, ADSRSetReleaseTime,          void, (int /*id*/, double /*time*/)) \
    SLOT (287, ADSRShowNodes,               void, (int /*id*/, bool /*show*/)) \
    SLOT (288, ADSRSetLineColour,           void, (int /*id*/, juce::uint8, juce::uint8, juce::uint8, juce::uint8)) \
    SLOT (289, ADSRSetNodeSkin,             void, (int /*id*/, const char* /*skinName*/)) \
    SLOT (290, ADSRSetLineThickness,        void, (int /*id*/, float /*thickness*/)) \
    SLOT (291, ADSRSetAttackSkew,           void, (int /*id*/, double /*skew*/)) \
    SLOT (292, ADSRSetDecaySkew,            void, (int /*id*/, double /*skew*/)) \
    SLOT (293, ADSRSetSustainSkew,          void, (int /*id*/, double /*skew*/)) \
    SLOT (294, ADSRSetReleaseSkew,          void, (int /*id*/, double /*skew*/)) \
    SLOT (295, ADSRSetProgress,             void, (int /*id*/, bool /*show*/, int /*segment*/, double /*progress*/)) \
    SLOT (296, ADSRSetMarkerSkin,           void, (int /*id*/, const char* /*skinName*/)) \
    SLOT (297, LayoutCreate,                void, (const char* /*name*/, int /*width*/, int /*height*/)) \
    SLOT (298, LayoutRemove,                void, (const char* /*name*/)) \
    SLOT (299, LayoutAddComponent,          bool, (const char* /*layoutName*/, int /*componentId*/, int /*x*/, int /*y*/)) \
    SLOT (300, LayoutSelect,                void, (const char* /*name*/)) \
    SLOT (301, AddPreferencePage,           void, (void* /*page*/)) \
    SLOT (302, SetModulePagesFirst,         void, (bool /*first*/)) \
    SLOT (303, RemovePreferencePage,        void, (void* /*page*/))

/** Every row of the table, in slot order. */
#define ZT_HOST_SLOTS(SLOT) \
    ZT_HOST_CORE_SLOTS (SLOT) \
    ZT_HOST_WIDGET_SLOTS_A (SLOT) \
    ZT_HOST_WIDGET_SLOTS_B (SLOT) \
    ZT_HOST_KEYBOARD_SLOTS (SLOT) \
    ZT_HOST_WIDGET_SLOTS_C (SLOT) \
    ZT_HOST_SOUND_SLOTS (SLOT) \
    ZT_HOST_WIDGET_SLOTS_D (SLOT) \
    ZT_HOST_LATE_SLOTS (SLOT)
