#!/usr/bin/env python3
"""Generates the database record layouts and the table catalogue.

Every record layout is described once below, as a list of field tokens in
file order after the common head (id, present flag):
  I  32-bit integer      F  32-bit float
  V  32-bit value whose reading (integer or float) depends on the reader
  S  string in its stored form
A token may carry a count ("V*5": a run of that many fields kept as one array)
and a name (":workerFlag"). Unnamed fields are called fieldN after their
position in file order; unnamed arrays fieldsN_M.

Run from the source root:  python3 tools/database/GenerateDatabaseRecords.py
It writes database/DatabaseRecords.h (the record structures),
database/DatabaseRecords.cpp (each type's field walk and descriptor, compiled
once), database/DatabaseCatalogue.h and database/DatabaseAccessors.cpp, and
checks every layout against the field counts the catalogue gives.
With --check it writes nothing and fails when a checked-in file differs from
what it would write (the build's tests run it so).
"""
import re
import sys
from pathlib import Path

# Record type -> layout tokens.
LAYOUTS = {
    "UnitTypeRecord": """
        I S I F:sightRange F:armour F:moveSpeed I:meleeWeapon I:missileWeapon I:displayRank I:baseValue
        I:heroFlag I:innateGear I:movementClass I:pathingCategory I:nonCombatant I:typeGroup I:turnRate V*2 F
        I:healerFlag I:noAutoAttack I:blindImmune I:canConstruct I:terrainTilt I:speedColumn V*2
        I:revealBitA1 I:revealBitA2 I:revealBitB1 I:revealBitB2 I:ambientFlag
        I:garrisonFlag V I:populationCost I:cost1 I:cost2 I:cost3 I:trainingTime I:housing I:maxHealth V*2 I:specialSlotKind I:retrainDelay I:loopedSound I:unitFlag1 F:foodLoad F:oreLoad I:oreLoadCount
        I:battleGear0 I:battleGear1 I:battleGear2 I:battleGear3 I*3:partyWeights0_2 F:firstLevelThreshold I*2:partyWeights3_4 I:meleeType I:meleeAttackerLimit I:deathEffect I:noCorpse F:selectionRadius I:speechTextId I:portraitTextId I*2:partyWeights5_6 I:workerFlag I:withheldFromComputer I:uniqueSlot I:populationRelief I:levelNeeded I:builderFlag I:uniqueFlag I:unitLimit I:prerequisite0 I:prerequisite1 I:prerequisite2 F:healSearchRadius F:healRange F:healInterval F:healAmount F:repairRate F:reductionRate I*3:partyWeights7_9 I:unitTypeFlag2 V I:leaderRank F:regeneration I:typeRating I:partyLimit I:partyLimitAtDifficulty0 I:partyExcluded I:heroOrder V
        I I I I*3:bloodDecals I:gibFlag I:gibEffect I*2:partyWeights10_11 I:groundDecalType F:groundDecalScaleX F:groundDecalScaleY I*4:partyWeights12_15 I:deferredDraw1 I:deferredDraw2 I:xRayFlag
        F*8:levelThresholdIncrements I*9:levelHealthBonus F*9:levelDamageBonus F*9:levelArmourBonus
        F:experienceFactor F:armedBuildingMultiplier I:hitEffect I:knockBackImmune I:weaponEffectImmune I:stunImmune
        I:maxExperienceLevel""",
    # A missile weapon's volley may take further units after its target: how
    # many (field 8) and how far (field 32). Our reading: these are the only
    # two positions of the record that nothing else reads, and the volley needs
    # three values (count, distance from the first target, distance from the
    # previous one), so one range serves both distances.
    # The computer player rates a weapon by three more of these fields under
    # its own names: its "value 1" is the first float after the name (damage),
    # its "flag 1" the knock-back switch and its "flag 2" the bonus-against-
    # buildings switch.
    "WeaponTypeRecord": """
        S:name F:damage V I:damageOverTimeType I:weaponKind F:stunSeconds F:splashDamage I:volleyExtraTargets I:mayGib
        F:experienceFactor I:impactEffectFlag I:knockBackForceSpread F:knockBackAngle F:knockBackAngleSpread I:projectile
        I:alternateProjectile F:chainFalloff F:heightLimit F:minRange F:maxRange I:impactEffect I:maxTargets I:knockBack
        I:knockBackForce F:areaRadius F:fireDamage I:upPercent F:powerFactor I:areaFalloff F:buildingBonusFactor
        I:buildingBonusFlag F:volleyRange I:impactClass""",
    "BattleGearTypeRecord": """
        S:name I I:leash I:creatureUnitType I:diesWhenHurt I:slowTurn V I:respawns F:flightHeight I:roams I:roamsWithoutPause I:roamPauseBase V:gearKind I:powerPurchaseCost F:depthFraction I:roamPauseSpread I:airborne F:minWaterDepth I:powerPurchaseSwitch V:maxWaterDepth I:groundExempt I:waterCreature I:respawnDelay""",
    "NameTwentyValueRecord": """
        S:name V V I V I V V I V F V V V V I I V V V V""",
    "ElevenValueRecord": """
        I I V V V V V V V V V""",
    "BattleGearEffectRecord": """
        V I:nextEffect I:kind I:onOwner I:onTarget I:inArea F:areaRadius F:areaArc I:areaFilter F:value I:bone
        I:switchValue I:animation I:variant I:modelOrJoint I:followOrientation F:heightOffset I:attachmentFlagBit
        I:weapon I:effectType I:attached I:fireAndForget I:effectSlot I:unitBone I:damage I:knockBackForce
        I:forceSpread F:launchAngle F:angleSpread I:entry I:timer I:definition I:asChild I:gearType I:sound V
        I:decalType I:unitType I:objectType I:attachmentBone I:attachmentSlot""",
    "BattleGearTargetFilterRecord": """
        I:targetsUnits I:targetsBuildings I:targetsObjects I:targetsLocations
        I:allowsEnemies I:allowsAllies I:allowsNeutrals F:minHealth F:maxHealth I:allowsDead I:allowsLiving
        I:allowsWorkers I:allowsNonWorkers I:allowsHeroes I:allowsNonHeroes I:allowsOwner
        I:alwaysValidType0 I:alwaysValidType1 I:alwaysValidType2 I:alwaysValidType3 I:allowsHidden
        I:excludedType0 I:excludedType1 I:buildingType0 I:buildingType1 I:buildingType2 I:allowsUnfinished
        I:rangeKind F:minRange F:maxRange I:weapon I:populationLimit I:limitType V
        I:nearbyRadius I:nearbyFilter""",
    "BattleGearDefinitionRecord": """
        S:name V*4 I:toggle I:spawnReplacementMode I:maxPerTarget I:targetingKind F:rechargeTime
        I:rechargeOnGive I:indicatorDecalType I:showIndicator F:indicatorRadius V I:targetFilter I:firstEntry
        I:maxPerPlayer I:replaceOldest F:powerFactor F:experienceFactor""",
    "BattleGearEffectListRecord": """
        I:nextEntry I:firstEffect I:category I:unitSelector I:definition I:animation I:eventCode
        I:projectileType I:timer V I:filter""",
    "ImpactRecord": """
        I I V V V""",
    "Table57Record": """
        S:name I:fallbackId V*4 V V I:firstGroundEffect I:returnsToStand F:speedFactor F:secondSpeedFactor""",
    "BuildingTypeRecord": """
        S:name I:side I:modelResource I:armourClass I:baseMaxHitPoints
        F:sightRadius F:armourValue I:invulnerable I:housing I:weapon0 I:weapon1 I:weapon2 I:upgradedFrom
        I:upgradeTime I:placeOfPowerType
        I:unitLimit V:productionTime I:cost1 I:cost2 I:cost3
        F:cancelFoodFactor F:cancelOreFactor F:cancelPowerFactor F:sellFoodFactor F:sellOreFactor F:sellPowerFactor
        I:dropOffFlag I:harvestFlag I:mineFlag I:trainsUnits I:garrisonFlag I:garrisonCapacity I:researchFlag I:rallyPointFlag
        I:deferredActivity I:linkedObjectType I:workSlotCount
        I:trainable0 I:trainable1 I:trainable2 I:trainable3 I:trainable4 I:trainable5
        I:destructionEffect I:destructionSound I:damageLevel1Effect I:damageLevel1Sound I:damageLevel2Effect
        I:damageLevel2Sound I:constructionCompleteEffect I:constructionCompleteSound F:boundingRadius
        I:prerequisite1 I:prerequisite2 I:prerequisite3 I:availableFlag I:upgradeFlag I:constructible I:workFlag I:corruptionFlag I:attackable I:planningFlag I:groundDecalType I:translucentDrawing F:fireThreshold1 F:fireThreshold2 F:fireThreshold3 F:fireResistance F:fireDecay F:fireMax V I:defaultBuildingLimit
        I:specialSlotKind V V I:specialSlotAmount V*2 V
        I*4:researchTechniques I:requiresCorruption I:requiresTerritory I:keyBuilding I:countsForArea I:upgradesTo V V*2 I:attackRating I:defenceRating
        F:buildRadius I:siteObjectType""",
    "TechniqueTypeRecord": """
        I:ownId I:supersededTechnique I:keptFlag I:nextLevel I:visibility I:commandPanelFlag I:commandSlot I:researchTime I:researchBuilding I:requiredBuilding I:requiredTechniqueLevel I:foodCost I:powerCost I:oreCost I:grantedAtStart V V V*3 I:category I:allBuildings I:allUnits I:experiencedUnits I:workers I:rangedUnits I*5:appliesToUnitTypes I:grantedGear I:revokedGear V I:techniqueWordA I*2:appliesToBuildingTypes F:hitPointFactor F:sightFactor F:rangeFactor I:meleeWeapon I:missileWeapon F:animationRate I:abilityFlag1 I:abilityFlag2 I:abilityFlag3 F:damageMultiplier F:armourBonus I:techniqueWordB I:detectorFlag""",
    "PlayerSideRecord": """
        S:name I:constructionCompleteNarration I:researchCompleteNarration I:upgradeCompleteNarration I:needsHousingNarration I:populationLimitNarration V*2 V:foodSupplyLowNarration V:oreSupplyLowNarration
        V:foodSupplyExhaustedNarration V:oreSupplyExhaustedNarration I:selectionRingDecal V:footprintDecalType V:cornerMarkerModel V:markerDecal1 V:markerDecal2 V:markerDecal3 I:guardDecalType I:territoryCircleDecal I:circleDecal I:selectionMarkerModel I:placeOfPowerGainedNarration I:placeOfPowerLostNarration I:placeOfPowerOwnerGainedNarration I:placeOfPowerOwnerLostNarration I:levelUpEffect I:levelUpSound V:powerRiseSound I*4:attackAlertNarrations I*2:allySignalNarrations I*5:quickMessageNarrations V*10 I:groupAckThreshold I:typeAckThreshold I:ackDelayRange I:ackBaseDelay I:markerDecalsPresent V V V V
        V V*3:firstTextColour V V V V*3:secondTextColour V V*2 V V:objectiveSound V V V V V V V""",
    "GlobalSpellTypeRecord": """
        S:name I:rechargeSeconds V F:scatterRadius V V V V V:castingCost I:duration V I:gearDefinition I:targetsUnit V
        I:exclusive I:recastable I:objectType I:decalType I:effectType V I:outsideSight I:onBuildings
        I:noGroundNeeded F:decayRate V*2""",
    "PlaceOfPowerTypeRecord": """
        S:name I:capturedByPresence I:rangeLimited F:radius I:announce I:allUnitTypes I:randomPlacement
        I:experiencedUnitTypes I*6:unitTypes I:effectKind F:effectFactor I:effectAmount V*3""",
    "WarPartyTypeRecord": """
        I:primaryBehaviour I:secondaryBehaviour I:tertiaryBehaviour""",
    "Table120Record": """
        S:name I:weaponType I:sourceBoneBit F*5:shotRates I:turretFlag I:turretBoneBit F:turnRate F:idleTurnRate
        I:firingAnimationFlag""",
    "GameParametersRecord": """
        F:guardDistance V V I I F:blindedSightRange I:corpseTime F:lyingInWaitRadius F:fallDamageFactor I:attackAlertSeconds I:signal5Seconds I:signal6Seconds I:quickMessageSeconds V V V V V V V V V V I I F:debrisPeriod F:debrisDistanceMin
        F:debrisDistanceMax V*3 I:foodCap I:oreCap I:startingPopulationCap I:startingFood I:startingOre
        F:initialConstructionFraction F:extraWorkerReduction
        I:populationLimit F:badlyHurtPercentage
        F V V F:foodLowSupplyThreshold F:oreLowSupplyThreshold V V I V V V V I I V F V I V V F F F I V I V V I I:countdownSeconds I:maximumPauses I:maxPower
        I:powerScale F:areaPowerFactor
        F:corruptionPowerFactor F:damagePowerFactor F:damagePowerDivisor F:powerRateFactor0 F:powerRateFactor1
        F:powerRateFactor2 I:placeOfPowerPoints I:placeOfPowerPeriod I:placeOfPowerHoldSeconds V I:lowHealthPercent I:middleHealthPercent""",
    "ObjectTypeRecord": """
        S:name F:armour I:destroyableByAnyone I:knowledgeGated I:selectable I:pickSkip I:rayPick I:maxHealth
        I:modelVariantSet I:animates I:alternateMaterial I:meshPicking I:collapsible I:collapseWeapon
        I:collapseStartEffect I:collapseStartSound I:collapseEffect I:collapseSound I:destructionEffect
        I:destructionSound I:damageLevelEffect I:damageLevelSound I:fadeOutMs I:keepsDestroyedState
        I:classNumberA I:classNumberB I:classNumber I:commonIndex I:indexCategory I:ownable I:perPlayerLimit
        I:killOldestAtLimit I:listFlagA I:listFlagB F:lifetimeSeconds I:endOfLifeGear I:innateGear I:useGear
        I:givenGear I:techniqueEffect1 I:techniqueEffect2 I:techniqueEffect3 I:givesLineOfSight I:resourceKind
        F:initialOre F:maxOre F:regrowthRate F:regrowthRateAlt F:gatherRate F:gatherRateAlt F:gatherCapacity
        F:gatherCapacityAlt I:workSlotCount I:depletionLook F:depletionThreshold1 F:depletionThreshold2
        F:depletionThreshold3 F:depletionThreshold4 I:canBurn F:fireThreshold1 F:fireThreshold2 F:fireThreshold3
        F:fireResistance F:fireDecay F:fireMax F:radius F:selectionRadius F:sizeValue I:seeThroughCamera
        I:seeThroughTrigger I:seeThroughRadius F:seeThroughMinAlpha I:footprintDecal I:sways F:swayMass
        I:terrainFollowing F:windFactor F:swayStiffness F:swayDamping I:terrainLit I:outsideCuller I:alphaDraw
        I:sortedAlpha I:drawnElsewhere I:nameTextId I:descriptionTextId I:areaDamageByAnyone I:enemyDamageOnly
        F:sightRadius I:walkableSurface V I:givesWayToBuildings I:corruptible I:avoidanceObstacle I:triggerFlag V*40
        I:placementTransparent F:exclusionRadius""",
    "ModelResourceRecord": """
        S:name V F:durationFactor F:vectorX F:vectorY F:vectorZ""",
    "GroundDecalTypeRecord": """
        S:name F:decalSize I:material I:sortValue I:texture
        F:startScaleX F:startScaleXVariation F:startScaleY F:startScaleYVariation
        F:endScaleX F:endScaleXVariation F:endScaleY F:endScaleYVariation
        F:growDelay F:growDelayVariation F:growTime F:growTimeVariation
        F:fadeInDelay F:fadeInDelayVariation F:fadeInTime F:fadeInTimeVariation
        F:lifetime F:lifetimeVariation F:fadeOutTime F:fadeOutTimeVariation F:alpha F:alphaVariation
        I:layer I:pansWithGround I:diffuseFromTerrain I:specularFromTerrain I:terrainOverlay I:allowedOverWater I:followWater
        I:matureContent I:noHeightCheck""",
    "Table62Record": """
        I:model1 I:weight1 I:model2 I:weight2 I:model3 I:weight3 I:model4 I:weight4 I:model5 I:weight5
        I:model6 I:weight6 I:model7 I:weight7 I:model8 I:weight8 I:model9 I:weight9 I:model10 I:weight10""",
    "Table43Record": """
        S:name1 S:name2 V:effectKind V""",
    "KeyActionRecord": """
        I:category I:nameTextId I:displayOrder I:defaultKeyIndex I:defaultModifierIndex I:qualifierTextId
        S:shareCodes S:contextCode""",
    "SoundBankRecord": """
        S:name1 S:name2 V I I I V""",
    # Music themes (table 8) and dialogue lines (table 9). A theme may name a
    # link record (table 66: value1 the side 1 or 2, value2 the order) that
    # puts it in that side's ending music; -1 none.
    "MusicRecord": """
        I I S:name I:linkRecord V*2""",
    "TwentyFiveValueRecord": """
        V V V V V V*20:entryWeightPairs""",
    "EffectTypeRecord": """
        S:name1 S:name2 I:fogShaded I:mature I:fogFaded I:alwaysVisible I:alternateSystem I:minimumDetail
        I:lastSystem V*4""",
    # A campaign mission (table 108, missions 0..20): its level and script,
    # its side (1 good, 2 evil), its texts as interface text records, its
    # story and narration as dialogue lines (table 9), and up to three
    # missions it needs first (-1 none).
    "Table108Record": """
        S:levelPath S:scriptPath I:side I:titleTextRecord I:descriptionTextRecord I:storyTextRecord
        I:storyDialogue I:narration I*3:prerequisites""",
    "Table46Record": """
        V:rainThreshold V:lightningThreshold I:rainDensityLow I:rainDensityHigh I:rainEmitterLow
        I:rainEmitterHigh I:lightningAllowed V:rainVolumeLow V:rainVolumeHigh I:lightningRateLow
        I:lightningRateHigh V:thunderNearSound V:thunderMiddleSound V:thunderFarSound V:rainEffectType
        V:rainSound""",
    "Table82Record": """
        V:windVolumeLow V:windVolumeHigh V V I:windFlag I:windEventRateLow I:windEventRateHigh
        V:lightWindSound V:strongWindSound""",
    "WarPartyBehaviourRecord": """
        I:word I:minUnits I:maxUnits I:role0 F:share0 I:role1 F:share1 I:role2 F:share2 I:role3 F:share3
        I:role4 F:share4""",
    "UnitRoleRecord": """
        S:name V*30:terms""",
    # Small record types shared by many tables.
    "ElevenNameRecord": "S*11:names",
    "FourNameRecord": "S*4:names",
    "FourValueRecord": "V:value1 V:value2 V:value3 V:value4",
    "IdOnlyRecord": "",
    "NameFourValueRecord": "S:name V:value1 V:value2 V:value3 V:value4",
    "NameRecord": "S:name",
    "NameThreeValueRecord": "S:name V:value1 V:value2 V:value3",
    "NameTwoValueRecord": "S:name V:value1 V:value2",
    "NameValueRecord": "S:name V:value1",
    "SevenValueRecord": "V:value1 V:value2 V:value3 V:value4 V:value5 V:value6 V:value7",
    "SixValueRecord": "V:value1 V:value2 V:value3 V:value4 V:value5 V:value6",
    "Table116Record": "S:name1 S:name2 S:name3 V:value1 V:value2 V:value3",
    "Table117Record": "S:name1 S:name2 V:value1 S:name3",
    "Table134Record": "V:value1 V:value2 V:value3 V:value4 V:value5 S:name V:value6",
    "Table147Record": "S:name V:posYTexture V:posXTexture V:negYTexture V:negXTexture V:topTexture V:bottomTexture",
    "Table74Record": "S:name1 V:value1 S:name2 V*12:values",
    "Table90Record": "V:value1 S:name",
    "ThreeNameRecord": "S:name1 S:name2 S:name3",
    "ThreeValueRecord": "V:value1 V:value2 V:value3",
    "TwoNameRecord": "S:name1 S:name2",
    "TwoNameThreeValueRecord": "S:name1 S:name2 V:value1 V:value2 V:value3",
    "TwoNameValueRecord": "S:name1 S:name2 V:value1",
    "TwoValueRecord": "V:value1 V:value2",
    "ValueRecord": "V:value1",
}

# Field counts per record type, to check the layouts above.
SIGNATURES = {
    "BattleGearEffectRecord": "41 values",
    "BattleGearTypeRecord": "1 string, 22 values",
    "BuildingTypeRecord": "1 string, 94 values",
    "ElevenNameRecord": "11 strings",
    "ElevenValueRecord": "11 values",
    "FourNameRecord": "4 strings",
    "FourValueRecord": "4 values",
    "GameParametersRecord": "86 values",
    "GlobalSpellTypeRecord": "1 string, 25 values",
    "GroundDecalTypeRecord": "1 string, 35 values",
    "IdOnlyRecord": "none",
    "ImpactRecord": "5 values",
    "KeyActionRecord": "6 values, 2 strings",
    "ModelResourceRecord": "1 string, 5 values",
    "MusicRecord": "2 values, 1 string, 3 values",
    "NameFourValueRecord": "1 string, 4 values",
    "NameRecord": "1 string",
    "NameThreeValueRecord": "1 string, 3 values",
    "NameTwentyValueRecord": "1 string, 20 values",
    "NameTwoValueRecord": "1 string, 2 values",
    "NameValueRecord": "1 string, 1 value",
    "ObjectTypeRecord": "1 string, 136 values",
    "PlaceOfPowerTypeRecord": "1 string, 19 values",
    "PlayerSideRecord": "1 string, 80 values",
    "SevenValueRecord": "7 values",
    "SixValueRecord": "6 values",
    "SoundBankRecord": "2 strings, 5 values",
    "BattleGearTargetFilterRecord": "36 values",
    "BattleGearDefinitionRecord": "1 string, 20 values",
    "BattleGearEffectListRecord": "11 values",
    "Table108Record": "2 strings, 9 values",
    "Table116Record": "3 strings, 3 values",
    "Table117Record": "2 strings, 1 value, 1 string",
    "Table120Record": "1 string, 12 values",
    "UnitRoleRecord": "1 string, 30 values",
    "Table134Record": "5 values, 1 string, 1 value",
    "Table147Record": "1 string, 6 values",
    "WarPartyBehaviourRecord": "13 values",
    "Table43Record": "2 strings, 2 values",
    "Table46Record": "16 values",
    "Table57Record": "1 string, 11 values",
    "Table62Record": "20 values",
    "EffectTypeRecord": "2 strings, 11 values",
    "Table74Record": "1 string, 1 value, 1 string, 12 values",
    "Table82Record": "9 values",
    "Table90Record": "1 value, 1 string",
    "TechniqueTypeRecord": "50 values",
    "ThreeNameRecord": "3 strings",
    "ThreeValueRecord": "3 values",
    "WarPartyTypeRecord": "3 values",
    "TwentyFiveValueRecord": "25 values",
    "TwoNameRecord": "2 strings",
    "TwoNameThreeValueRecord": "2 strings, 3 values",
    "TwoNameValueRecord": "2 strings, 1 value",
    "TwoValueRecord": "2 values",
    "UnitTypeRecord": "1 value, 1 string, 160 values",
    "ValueRecord": "1 value",
    "WeaponTypeRecord": "1 string, 32 values",
}

# The tables in load order: index, record type, accessor ("none" when nothing reads it).
CATALOGUE = [
    (0, "NameThreeValueRecord", "none", "-"),
    (1, "NameTwoValueRecord", "none", "-"),
    (2, "ModelResourceRecord", "GetModelResourceRecord", "-"),
    (3, "NameTwoValueRecord", "none", "-"),
    (4, "NameTwoValueRecord", "none", "-"),
    (5, "NameTwoValueRecord", "none", "-"),
    (6, "EffectTypeRecord", "GetEffectTypeRecord", "-"),
    (7, "NameThreeValueRecord", "none", "-"),
    (8, "MusicRecord", "GetMusicThemeRecord", "-"),
    (9, "MusicRecord", "GetTable9Record", "-"),
    (10, "NameThreeValueRecord", "none", "-"),
    (11, "NameFourValueRecord", "GetTable11Record", "-"),
    (12, "NameTwoValueRecord", "none", "-"),
    (13, "NameTwoValueRecord", "GetCursorRecord", "-"),
    (14, "NameThreeValueRecord", "none", "-"),
    (15, "NameTwoValueRecord", "GetTable15Record", "-"),
    (16, "NameFourValueRecord", "GetTable16Record", "-"),
    (17, "NameThreeValueRecord", "GetTable17Record", "-"),
    (18, "NameFourValueRecord", "GetPathCategoryRecord", "-"),
    (19, "PlayerSideRecord", "GetPlayerSideRecord", "-"),
    (20, "ThreeValueRecord", "GetTable20Record", "-"),
    (21, "KeyActionRecord", "GetKeyActionRecord", "-"),
    (22, "TwentyFiveValueRecord", "GetTable22Record", "-"),
    (23, "SoundBankRecord", "GetSoundBankRecord", "-"),
    (24, "UnitTypeRecord", "GetUnitTypeRecord", "Enum_UnitType"),
    (25, "BuildingTypeRecord", "GetBuildingTypeRecord", "Enum_BuildingType"),
    (26, "BattleGearTypeRecord", "GetBattleGearTypeRecord", "Enum_BattleGearType"),
    (27, "BattleGearTypeRecord", "GetInnateBattleGearRecord", "-"),
    (28, "TechniqueTypeRecord", "GetTechniqueTypeRecord", "Enum_TechniqueType"),
    (29, "WeaponTypeRecord", "GetWeaponTypeRecord", "Enum_WeaponType"),
    (30, "NameTwentyValueRecord", "GetTable30Record", "-"),
    (31, "GameParametersRecord", "GetGameParametersRecord", "-"),
    (32, "IdOnlyRecord", "none", "-"),
    (33, "ObjectTypeRecord", "GetObjectTypeRecord", "Enum_ObjectType"),
    (34, "WarPartyBehaviourRecord", "GetWarPartyBehaviourRecord", "-"),
    (35, "IdOnlyRecord", "none", "-"),
    (36, "IdOnlyRecord", "none", "-"),
    (37, "NameRecord", "none", "-"),
    (38, "NameFourValueRecord", "none", "-"),
    (39, "IdOnlyRecord", "none", "-"),
    (40, "TwoValueRecord", "GetTable40Record", "-"),
    (41, "NameRecord", "none", "-"),
    (42, "TwoNameValueRecord", "none", "-"),
    (43, "Table43Record", "GetTable43Record", "-"),
    (44, "NameRecord", "none", "-"),
    (45, "NameRecord", "none", "-"),
    (46, "Table46Record", "GetTable46Record", "-"),
    (47, "IdOnlyRecord", "none", "-"),
    (48, "IdOnlyRecord", "none", "-"),
    (49, "GroundDecalTypeRecord", "GetGroundDecalTypeRecord", "-"),
    (50, "NameTwoValueRecord", "none", "-"),
    (51, "IdOnlyRecord", "none", "-"),
    (52, "ElevenNameRecord", "none", "-"),
    (53, "FourNameRecord", "none", "-"),
    (54, "NameFourValueRecord", "none", "-"),
    (55, "NameFourValueRecord", "none", "-"),
    (56, "NameThreeValueRecord", "GetEventOptionRecord", "-"),
    (57, "Table57Record", "GetTable57Record", "-"),
    (58, "NameFourValueRecord", "none", "-"),
    (59, "NameFourValueRecord", "none", "-"),
    (60, "TwoNameRecord", "none", "-"),
    (61, "NameFourValueRecord", "none", "-"),
    (62, "Table62Record", "GetTable62Record", "-"),
    (63, "IdOnlyRecord", "none", "-"),
    (64, "ThreeNameRecord", "none", "-"),
    (65, "TwoValueRecord", "none", "-"),
    (66, "TwoValueRecord", "GetMusicLinkRecord", "-"),
    (67, "TwoValueRecord", "none", "-"),
    (68, "TwoValueRecord", "none", "-"),
    (69, "TwoValueRecord", "none", "-"),
    (70, "TwoValueRecord", "none", "-"),
    (71, "TwoValueRecord", "none", "-"),
    (72, "NameValueRecord", "none", "-"),
    (73, "ValueRecord", "GetInterfaceTextRecord", "Enum_InterfaceTextIDType"),
    (74, "Table74Record", "none", "-"),
    (75, "TwoNameThreeValueRecord", "none", "-"),
    (76, "TwoNameThreeValueRecord", "none", "-"),
    (77, "TwoNameThreeValueRecord", "none", "-"),
    (78, "TwentyFiveValueRecord", "none", "-"),
    (79, "NameValueRecord", "none", "-"),
    (80, "NameValueRecord", "none", "-"),
    (81, "FourValueRecord", "GetTable81Record", "-"),
    (82, "Table82Record", "GetTable82Record", "-"),
    (83, "ValueRecord", "GetTable83Record", "-"),
    (84, "ImpactRecord", "GetImpactRecord", "-"),
    (85, "NameTwoValueRecord", "none", "-"),
    (86, "BattleGearDefinitionRecord", "GetBattleGearDefinitionRecord", "-"),
    (87, "ElevenValueRecord", "GetGroundTypeEffectRecord", "-"),
    (88, "TwoValueRecord", "none", "-"),
    (89, "NameValueRecord", "none", "-"),
    (90, "Table90Record", "none", "-"),
    (91, "TwoValueRecord", "none", "-"),
    # The music themes' names (themes 0..82): value1 the side (1 or 2), value2
    # the name's id in the interface text table, value3 the unlock it needs
    # (0 none; 1 or 2 one of the profile's two unlock flags).
    (92, "ThreeValueRecord", "GetMusicThemeInfoRecord", "-"),
    (93, "TwoValueRecord", "GetMovementClassRecord", "-"),
    (94, "NameTwoValueRecord", "none", "-"),
    (95, "NameRecord", "none", "-"),
    (96, "NameRecord", "none", "-"),
    (97, "IdOnlyRecord", "none", "-"),
    (98, "BattleGearEffectListRecord", "GetBattleGearEffectListRecord", "-"),
    (99, "BattleGearEffectRecord", "GetBattleGearEffectRecord", "-"),
    (100, "ValueRecord", "none", "-"),
    (101, "NameThreeValueRecord", "none", "-"),
    (102, "NameTwoValueRecord", "none", "-"),
    (103, "NameRecord", "none", "-"),
    (104, "BattleGearTargetFilterRecord", "GetTable104Record", "-"),
    (105, "NameRecord", "none", "-"),
    (106, "TwoValueRecord", "GetTable106Record", "-"),
    (107, "TwoNameThreeValueRecord", "none", "-"),
    (108, "Table108Record", "GetTable108Record", "-"),
    (109, "PlaceOfPowerTypeRecord", "GetPlaceOfPowerTypeRecord", "Enum_PlaceOfPowerType"),
    (110, "FourValueRecord", "GetTable110Record", "-"),
    (111, "NameValueRecord", "GetTable111Record", "-"),
    (112, "NameRecord", "none", "-"),
    (113, "IdOnlyRecord", "none", "-"),
    (114, "ThreeValueRecord", "none", "-"),
    (115, "NameTwoValueRecord", "none", "-"),
    (116, "Table116Record", "none", "-"),
    (117, "Table117Record", "none", "-"),
    (118, "ValueRecord", "none", "-"),
    (119, "TwoValueRecord", "none", "-"),
    (120, "Table120Record", "GetTable120Record", "-"),
    (121, "ValueRecord", "none", "-"),
    (122, "SevenValueRecord", "none", "-"),
    (123, "SevenValueRecord", "GetTable123Record", "-"),
    (124, "NameRecord", "none", "-"),
    (125, "WarPartyTypeRecord", "GetWarPartyTypeRecord", "-"),
    (126, "IdOnlyRecord", "none", "-"),
    (127, "IdOnlyRecord", "none", "-"),
    (128, "GlobalSpellTypeRecord", "GetGlobalSpellTypeRecord", "Enum_GlobalSpellType"),
    (129, "NameValueRecord", "GetTable129Record", "-"),
    (130, "NameThreeValueRecord", "none", "-"),
    (131, "IdOnlyRecord", "none", "-"),
    (132, "UnitRoleRecord", "GetUnitRoleRecord", "-"),
    (133, "IdOnlyRecord", "none", "-"),
    (134, "Table134Record", "none", "-"),
    (135, "TwoValueRecord", "GetDifficultyLevelRecord", "Enum_DifficultyLevelType"),
    (136, "ValueRecord", "GetScoreWeightRecord", "-"),
    (137, "SixValueRecord", "GetStatsAwardRecord", "-"),
    (138, "IdOnlyRecord", "none", "-"),
    (139, "TwoValueRecord", "GetTable139Record", "-"),
    (140, "IdOnlyRecord", "none", "-"),
    (141, "ValueRecord", "GetTable141Record", "-"),
    (142, "ValueRecord", "GetTable142Record", "-"),
    (143, "NameValueRecord", "none", "-"),
    (144, "FourValueRecord", "GetTable144Record", "-"),
    (145, "ValueRecord", "GetTable145Record", "-"),
    (146, "IdOnlyRecord", "none", "-"),
    (147, "Table147Record", "GetTable147Record", "-"),
    (148, "NameTwoValueRecord", "GetTable148Record", "-"),
    (149, "IdOnlyRecord", "none", "-"),
    (150, "NameRecord", "none", "-"),
    (151, "SixValueRecord", "GetTable151Record", "-"),
    (152, "SevenValueRecord", "GetTable152Record", "-"),
    (153, "NameValueRecord", "none", "-"),
]

# Further names under which other parts of the engine ask for some tables.
ALIASES = [
    ("LoadGameDatabase", None), ("ClearGameDatabase", None),
    ("GetModelVariantSetRecord", 62), ("GetSkyBoxRecord", 147), ("GetSkyDomeRecord", 148),
    ("GetSurfaceRecord", 43), ("GetAnimationRecord", 57), ("GetTerrainSetRecord", 16), ("GetWeatherRecord", 46),
    ("GetWindRecord", 82), ("GetBattleGearRankRecord", 145), ("GetBattleGearTargetFilterRecord", 104),
    ("GetBuildingWeaponRecord", 120), ("GetKeyCodeRecord", 141), ("GetKeyModifierRecord", 142),
    ("GetLevelRecord", 17), ("GetPlayerColourRecord", 20), ("GetPlayerColorRecord", 20),
    ("GetDialogueLineRecord", 9), ("GetSoundEffectRecord", 30), ("GetSpeechEffectRecord", 22),
    ("GetSpeechEventTypeRecord", 106), ("GetDamageModifierRecord", 144), ("GetDamageOverTimeRecord", 123),
    ("GetFontRecord", 129), ("GetCampaignMissionRecord", 108),
    # The key-configuration categories: value1 the name text id, value2 the order.
    ("GetKeyCategoryRecord", 65),
]

CTYPE = {"I": "int32_t", "F": "float", "V": "DatabaseValue", "S": "DatabaseText"}

# What some record types carry besides their fields: a comment in place of the
# field count, declarations before and after the fields, comments on fields,
# and definitions for DatabaseRecords.cpp.
DOCS = {
    "UnitRoleRecord": ["A unit role (table 132): its name, then ten scoring terms, each a scorer",
                       "id (-1 none), a mode and a strength."],
    "WarPartyBehaviourRecord": ["A war-party behaviour (table 34): an unused word, the unit count range",
                                "and five (unit role, share) pairs (role -1 none)."],
}
HEAD_MEMBERS = {
    "UnitRoleRecord": ["static constexpr int kTermCount = 10;"],
    "WarPartyBehaviourRecord": ["static constexpr int kRoleCount = 5;"],
}
TAIL_MEMBERS = {
    "UnitRoleRecord": ["int32_t ScorerId(int i) const { return terms[3 * i].Int(); }",
                       "int32_t Mode(int i) const { return terms[3 * i + 1].Int(); }",
                       "float Strength(int i) const { return terms[3 * i + 2].Float(); }"],
    "UnitTypeRecord": ["// The signed war-party weight in percent for a behaviour; the sixteen are",
                       "// stored for behaviours 0, 10, 2, 11, 13, 3, 4, 12, 15, 16, 17, 8, 7, 9, 6",
                       "// and 5 in that order. Behaviours without a weight (1, 14, others) give 0.",
                       "int32_t PartyWeight(int32_t behaviour) const;",
                       "// The stored slot of a behaviour's weight, -1 for none.",
                       "static int32_t PartyWeightSlot(int32_t behaviour);",
                       "int32_t& PartyWeightAt(int32_t slot);  // slot 0..15"],
}
FIELD_NOTES = {
    ("GameParametersRecord", "placeOfPowerHoldSeconds"): "held this long to win (game type 3)",
    ("WarPartyBehaviourRecord", "maxUnits"): "read as unsigned",
}
# Fields stored apart in the file but kept as one array in the record: the
# field's name -> (array, index), and the arrays' declarations, made where the
# first of their elements stands.
ELEMENTS = {("WarPartyBehaviourRecord", f"{kind}{i}"): (f"{kind}s", i) for kind in ("role", "share") for i in range(5)}
ARRAYS = {("WarPartyBehaviourRecord", "roles"): "int32_t roles[kRoleCount]{};",
          ("WarPartyBehaviourRecord", "shares"): "float shares[kRoleCount]{};"}
DEFINITIONS = """int32_t UnitTypeRecord::PartyWeightSlot(int32_t behaviour) {
  static constexpr int32_t kOrder[16] = {0, 10, 2, 11, 13, 3, 4, 12, 15, 16, 17, 8, 7, 9, 6, 5};
  for (int32_t i = 0; i < 16; ++i)
    if (kOrder[i] == behaviour) return i;
  return -1;
}

int32_t& UnitTypeRecord::PartyWeightAt(int32_t slot) {
  // The sixteen weights lie in six runs of the record.
  if (slot < 3) return partyWeights0_2[slot];
  if (slot < 5) return partyWeights3_4[slot - 3];
  if (slot < 7) return partyWeights5_6[slot - 5];
  if (slot < 10) return partyWeights7_9[slot - 7];
  if (slot < 12) return partyWeights10_11[slot - 10];
  return partyWeights12_15[slot - 12];
}

int32_t UnitTypeRecord::PartyWeight(int32_t behaviour) const {
  const int32_t slot = PartyWeightSlot(behaviour);
  return slot < 0 ? 0 : const_cast<UnitTypeRecord*>(this)->PartyWeightAt(slot);
}
"""


def parse(rtype, text):
    fields = []  # (kind, count, name)
    pos = 1
    for tok in text.split():
        m = re.fullmatch(r"([IFVS])(?:\*(\d+))?(?::(\w+))?", tok)
        if not m:
            sys.exit(f"{rtype}: bad token {tok}")
        kind, count, name = m.group(1), m.group(2), m.group(3)
        n = int(count) if count else 0
        width = n if n else 1
        if not name:
            name = f"fields{pos}_{pos + width - 1}" if n else f"field{pos}"
        fields.append((kind, n, name))
        pos += width
    return fields


def kinds_of(fields):
    out = []
    for kind, n, _ in fields:
        out += [kind] * (n if n else 1)
    return out


def signature_kinds(sig):
    if sig == "none":
        return []
    out = []
    for part in sig.split(","):
        num, word = part.split()
        out += ["S" if word.startswith("string") else "N"] * int(num)
    return out


def generate():
    """Returns {relative path: text} of every generated file."""
    parsed = {}
    for rtype, text in LAYOUTS.items():
        fields = parse(rtype, text)
        got = ["S" if k == "S" else "N" for k in kinds_of(fields)]
        want = signature_kinds(SIGNATURES[rtype])
        if got != want:
            sys.exit(f"{rtype}: layout has {len(got)} fields {''.join(got)}, expected {''.join(want)}")
        names = [f[2] for f in fields]
        if len(set(names)) != len(names):
            sys.exit(f"{rtype}: duplicate field names")
        parsed[rtype] = fields
    if set(parsed) != set(SIGNATURES) or len(parsed) != 58:
        sys.exit("record type list differs from the catalogue")
    if [c[0] for c in CATALOGUE] != list(range(154)):
        sys.exit("catalogue is not tables 0..153")
    files = {}

    # ---- DatabaseRecords.h: the structures only; their field walks are in DatabaseRecords.cpp.
    h = ["// Generated by tools/database/GenerateDatabaseRecords.py: edit the layouts there.",
         "#pragma once", '#include "database/DatabaseRecord.h"', "",
         "struct DatabaseRecordType;", "",
         "// Each record type's kType (database/DatabaseRecordType.h) walks its fields in",
         "// file order and makes arrays of it.", ""]
    for rtype in sorted(parsed):
        fields = parsed[rtype]
        nfile = len(kinds_of(fields))
        for line in DOCS.get(rtype, [f"{nfile} field{'s' if nfile != 1 else ''} after the head."]):
            h.append(f"// {line}")
        h.append(f"struct {rtype} : DatabaseRecord {{")
        for line in HEAD_MEMBERS.get(rtype, []):
            h.append(f"  {line}")
        for kind, n, name in fields:
            if (rtype, name) in ELEMENTS:
                array, index = ELEMENTS[(rtype, name)]
                if index == 0:
                    h.append(f"  {ARRAYS[(rtype, array)]}")
                continue
            arr = f"[{n}]" if n else ""
            init = "" if kind == "S" else "{}"
            note = FIELD_NOTES.get((rtype, name))
            h.append(f"  {CTYPE[kind]} {name}{arr}{init};" + (f"  // {note}" if note else ""))
        if fields:
            h.append("")
        if rtype in TAIL_MEMBERS:
            h += [f"  {line}" for line in TAIL_MEMBERS[rtype]]
            h.append("")
        h.append(f'  static constexpr const char* kTypeName = "{rtype}";')
        h.append(f"  static constexpr int kFieldCount = {nfile};")
        h.append("  static const DatabaseRecordType kType;")
        h.append("};")
        h.append("")
    files["database/DatabaseRecords.h"] = "\n".join(h)

    # ---- DatabaseRecords.cpp: every field walk, instantiated here once.
    r = ["// Generated by tools/database/GenerateDatabaseRecords.py: edit the layouts there.",
         '#include "database/DatabaseRecords.h"', "",
         "#include <new>", "",
         '#include "database/DatabaseConstFieldVisitor.h"',
         '#include "database/DatabaseFieldVisitor.h"',
         '#include "database/DatabaseRecordType.h"', "",
         "namespace {", "",
         "template <class Record>",
         "void* CreateArray(uint32_t count) {",
         "  return new (std::nothrow) Record[count]();",
         "}", "",
         "template <class Record>",
         "void DestroyArray(void* records) {",
         "  delete[] static_cast<Record*>(records);",
         "}", "",
         "template <class Record>",
         "DatabaseRecord* At(void* records, uint32_t index) {",
         "  return static_cast<Record*>(records) + index;",
         "}", "",
         "template <class Record>",
         "const DatabaseRecord* ConstAt(const void* records, uint32_t index) {",
         "  return static_cast<const Record*>(records) + index;",
         "}", "",
         "// Record::Walk is the record type's field walk below.",
         "template <class Record>",
         "constexpr DatabaseRecordType TypeOf() {",
         "  return {Record::kTypeName, Record::kFieldCount, &CreateArray<typename Record::Type>,",
         "          &DestroyArray<typename Record::Type>, &At<typename Record::Type>,",
         "          &ConstAt<typename Record::Type>,",
         "          [](DatabaseRecord& r, DatabaseFieldVisitor& v) {",
         "            Record::Walk(static_cast<typename Record::Type&>(r), v);",
         "          },",
         "          [](const DatabaseRecord& r, DatabaseConstFieldVisitor& v) {",
         "            Record::Walk(static_cast<const typename Record::Type&>(r), v);",
         "          }};",
         "}", ""]
    for rtype in sorted(parsed):
        fields = parsed[rtype]
        r.append(f"struct {rtype}Fields {{")
        r.append(f"  using Type = {rtype};")
        r.append(f"  static constexpr const char* kTypeName = {rtype}::kTypeName;")
        r.append(f"  static constexpr int kFieldCount = {rtype}::kFieldCount;")
        r.append("  template <class Self, class Visitor>")
        if fields:
            r.append("  static void Walk(Self& r, Visitor& v) {")
            for kind, n, name in fields:
                if (rtype, name) in ELEMENTS:
                    array, index = ELEMENTS[(rtype, name)]
                    r.append(f'    v.Visit("{name}", &r.{array}[{index}], 1);')
                elif n:
                    r.append(f'    v.Visit("{name}", r.{name}, {n});')
                else:
                    r.append(f'    v.Visit("{name}", &r.{name}, 1);')
            r.append("  }")
        else:
            r.append("  static void Walk(Self&, Visitor&) {}")
        r.append("};")
        r.append("")
    r.append("}  // namespace")
    r.append("")
    for rtype in sorted(parsed):
        r.append(f"constinit const DatabaseRecordType {rtype}::kType = TypeOf<{rtype}Fields>();")
    r.append("")
    r.append(DEFINITIONS)
    files["database/DatabaseRecords.cpp"] = "\n".join(r)

    # ---- DatabaseCatalogue.h
    c = ["// Generated by tools/database/GenerateDatabaseRecords.py: edit the catalogue there.",
         "#pragma once", "#include <cstdint>", "", '#include "database/DatabaseRecords.h"', "",
         "inline constexpr int kDatabaseTableCount = 154;", "",
         "// The record type of each table, in load order.",
         "template <int Table>", "struct DatabaseTableType;"]
    for t, rtype, acc, _ in CATALOGUE:
        c.append(f"template <> struct DatabaseTableType<{t}> {{ using Record = {rtype}; }};")
    c += ["", "struct DatabaseTableInfo {", "  const char* recordType;",
          "  const char* accessor;  // null when nothing reads the table",
          "  const DatabaseRecordType* type;", "};",
          "inline constexpr DatabaseTableInfo kDatabaseTables[kDatabaseTableCount] = {"]
    for t, rtype, acc, _ in CATALOGUE:
        a = f'"{acc}"' if acc != "none" else "nullptr"
        c.append(f'    {{"{rtype}", {a}, &{rtype}::kType}},  // {t}')
    c += ["};", "",
          "// Record accessors: the record at index of one table, or null when the",
          "// index is outside the table (indexes arrive from commands, saves and maps).",
          "// An absent record is returned too; callers test its present flag."]
    accessors = []
    for t, rtype, acc, _ in CATALOGUE:
        if acc != "none":
            accessors.append((acc, t, rtype))
    for name, t in ALIASES:
        if t is not None:
            accessors.append((name, t, CATALOGUE[t][1]))
    for acc, t, rtype in accessors:
        c.append(f"const {rtype}* {acc}(int32_t index);  // table {t}")
    c.append("")
    files["database/DatabaseCatalogue.h"] = "\n".join(c)

    a = ["// Generated by tools/database/GenerateDatabaseRecords.py.",
         '#include "database/Database.h"', ""]
    for acc, t, rtype in accessors:
        a.append(f"const {rtype}* {acc}(int32_t index) {{ return Database::Instance().Get<{t}>(index); }}")
    a.append("")
    files["database/DatabaseAccessors.cpp"] = "\n".join(a)
    return files, f"{len(parsed)} record types, {len(CATALOGUE)} tables, {len(accessors)} accessors"


def main():
    root = Path(__file__).resolve().parents[2]
    files, summary = generate()
    if sys.argv[1:] == ["--check"]:
        stale = [name for name, text in files.items()
                 if not (root / name).is_file() or (root / name).read_text() != text]
        if stale:
            sys.exit("generated files differ from tools/database/GenerateDatabaseRecords.py: " + ", ".join(stale) +
                     "\nrun: python3 tools/database/GenerateDatabaseRecords.py")
        print(f"generated files current: {summary}")
        return
    if sys.argv[1:]:
        sys.exit("usage: GenerateDatabaseRecords.py [--check]")
    for name, text in files.items():
        (root / name).write_text(text)
    print(summary)


if __name__ == "__main__":
    main()
