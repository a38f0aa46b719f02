#pragma once

// Every key of the text catalogue, in groups by feature. T(key) is a fixed
// text; M(key, pluralParameter, "parameters") is a message whose
// placeholders {name} are filled in by the caller, the parameters listed in
// their order and the plural chosen by pluralParameter ("" for none).
// app_localizations.h declares one function per key; each language file
// gives every key its text.
#define KORVEL_TEXT_KEYS(T, M) \
    /* Shared by every feature */ \
    T(actionCancel) \
    T(actionContinue) \
    T(actionCreate) \
    T(actionDelete) \
    T(actionDetails) \
    T(actionDiscard) \
    T(actionEdit) \
    T(actionHide) \
    T(actionOpen) \
    T(actionRemove) \
    T(actionReset) \
    T(actionRetry) \
    T(actionSave) \
    T(actionShare) \
    T(actionShow) \
    T(actionUndo) \
    T(discardInputKeep) \
    T(discardInputMessage) \
    T(discardInputTitle) \
    /* Library screen, its toolbar, view switch, items and filter sheet */ \
    T(filterSheetTitle) \
    T(filterSort) \
    T(filterStatus) \
    T(filterStatusAll) \
    T(filterStatusHint) \
    T(filterStatusOpen) \
    T(filterStatusStarted) \
    T(filterType) \
    T(lastWatched) \
    T(libraryAddTooltip) \
    T(libraryEmptyMessage) \
    T(libraryEmptyTitle) \
    T(libraryFilterTooltip) \
    T(libraryNoMatches) \
    T(libraryResetFilters) \
    M(libraryResultCount, "total", "shown total") \
    T(librarySearchHint) \
    T(libraryShowGrid) \
    T(libraryShowList) \
    T(libraryTitle) \
    T(listsFavorites) \
    T(listsTitle) \
    T(mediaTypeMoviePlural) \
    T(mediaTypeSeriesPlural) \
    T(progressNotStarted) \
    T(progressNotWatched) \
    T(progressWatched) \
    T(sortLastAdded) \
    T(sortLastUpdated) \
    T(sortRating) \
    T(sortTitle) \
    T(sortYear) \
    M(watchedOnShort, "", "date") \
    /* Labels of a title */ \
    T(mediaTypeMovie) \
    T(mediaTypeSeries) \
    M(progressLong, "", "season episode") \
    T(progressNew) \
    T(progressNotStartedLong) \
    T(progressNotWatchedLong) \
    M(progressShort, "", "season episode") \
    T(ratingNone) \
    M(ratingValue, "", "rating") \
    T(sourceLocal) \
    M(watchedOn, "", "date") \
    /* Title details, overview, rating, steppers, note and overview editor */ \
    T(detailCopyTitle) \
    T(detailEnlargeCover) \
    T(detailFirstEpisodeWatched) \
    T(detailInNoList) \
    T(detailLists) \
    T(detailMarkUnwatched) \
    T(detailMarkWatched) \
    T(detailNextEpisodeWatched) \
    T(detailNotFound) \
    M(detailOpenSource, "", "sourceName") \
    T(detailOverview) \
    T(detailRemoveMessage) \
    M(detailRemoveTitle, "", "title") \
    T(detailRemoveTooltip) \
    T(detailResetProgress) \
    T(detailResetProgressMessage) \
    T(detailResetProgressTitle) \
    T(detailTitleCopied) \
    T(episode) \
    T(listAddTo) \
    T(noteAdd) \
    T(noteDelete) \
    T(noteEdit) \
    T(noteEmpty) \
    T(noteHint) \
    T(noteTitle) \
    T(overviewAdd) \
    T(overviewDelete) \
    T(overviewEdit) \
    T(overviewEmpty) \
    T(overviewHint) \
    T(overviewShowLess) \
    T(overviewShowMore) \
    M(overviewSource, "", "source") \
    T(ratingClear) \
    T(ratingTitle) \
    T(season) \
    M(stepperDecrease, "", "label") \
    M(stepperIncrease, "", "label") \
    T(watchedTitle) \
    /* Adding a title by hand */ \
    T(coverChange) \
    T(coverPick) \
    T(coverRemove) \
    T(createAlreadyWatched) \
    M(createImageError, "", "error") \
    T(createNameLabel) \
    T(createNameRequired) \
    T(createTitle) \
    T(createWhereAreYou) \
    /* Lists screens, list editor, list picker and favourite button */ \
    T(favoriteAdd) \
    T(favoriteRemove) \
    T(favoritesEmptyMessage) \
    T(listEmptyMessage) \
    T(listEmptyTitle) \
    M(listEntryRemoved, "", "title listName") \
    T(listNoMatches) \
    T(listPickerEmpty) \
    T(listsCreate) \
    M(listsCreateNamed, "", "name") \
    T(listsDeleteMessage) \
    M(listsDeleteTitle, "", "name") \
    T(listSearchHint) \
    T(listsEditTitle) \
    T(listsEmoji) \
    T(listsEmojiCustom) \
    T(listsEmojiCustomHint) \
    T(listsEmojiInvalid) \
    T(listsEmojiNone) \
    T(listsEmojiPickerMacos) \
    T(listsEmptyHint) \
    M(listsItemCount, "count", "count") \
    T(listsName) \
    T(listsNoMatches) \
    T(listsNotFound) \
    T(listsSearchHint) \
    T(resetSearch) \
    /* Search screen, its errors and the search field */ \
    T(clearSearch) \
    M(searchAdded, "", "title") \
    T(searchAddTooltip) \
    T(searchAllFiltered) \
    T(searchCreateLocal) \
    M(searchErrorInvalidApiKey, "", "provider") \
    M(searchErrorInvalidResponse, "", "provider") \
    M(searchErrorMissingApiKey, "", "provider") \
    M(searchErrorServiceUnavailable, "", "provider") \
    M(searchErrorStatus, "", "provider status") \
    M(searchErrorUnreachable, "", "provider") \
    T(searchFailedTitle) \
    T(searchFilterTooltip) \
    M(searchHint, "", "provider") \
    M(searchIdleMessage, "", "provider") \
    T(searchIdleTitle) \
    T(searchInLibrary) \
    T(searchNoResults) \
    M(searchNothingFound, "", "query") \
    T(searchNotListed) \
    T(searchSharedLinkMessage) \
    T(searchSharedLinkOpen) \
    T(searchSharedLinkTitle) \
    T(searchTitle) \
    /* Sharing a title and the shared-title screen */ \
    T(shareCopied) \
    T(sharedLoadFailedTitle) \
    T(sharedNotFoundMessage) \
    T(sharedNotFoundTitle) \
    T(sharedOpenDetails) \
    T(sharedTitle) \
    M(shareMessage, "", "title url") \
    M(shareMessageLocal, "", "title") \
    /* Backup: export, import, results and errors */ \
    T(backupErrorCorrupted) \
    T(backupErrorInvalidJson) \
    T(backupErrorNewerVersion) \
    T(backupErrorNotABackup) \
    T(backupErrorNotText) \
    T(backupErrorStalled) \
    T(backupErrorTooLarge) \
    M(backupCoversLeftOut, "count", "count") \
    M(backupExported, "count", "count") \
    T(backupExportFailed) \
    M(backupExportReadFailed, "", "file reason") \
    M(backupExportWriteFailed, "", "file reason") \
    T(backupExportSubtitle) \
    T(backupExportTitle) \
    M(backupImported, "", "added updated") \
    M(backupImportedWithRemoved, "", "added updated removed") \
    T(backupImportFailed) \
    M(backupImportWriteFailed, "", "reason") \
    T(backupImportQuestion) \
    T(backupImportSubtitle) \
    T(backupImportTitle) \
    T(backupMerge) \
    T(backupMergeDescription) \
    T(backupPickDialogTitle) \
    T(backupReplace) \
    T(backupReplaceDescription) \
    /* Sync status, sync and account errors, sync entry of the settings */ \
    T(accountErrorInvalidCode) \
    T(accountErrorInvalidPhrase) \
    T(accountErrorMaintenance) \
    T(accountErrorNetwork) \
    T(accountErrorPairingExpired) \
    T(accountErrorRateLimited) \
    T(accountErrorUnexpected) \
    T(accountErrorUnknownKey) \
    T(syncErrorDecrypt) \
    T(syncErrorDisconnected) \
    T(syncErrorKeyringLocked) \
    T(syncErrorMaintenance) \
    T(syncErrorNetwork) \
    T(syncErrorServer) \
    T(syncErrorSessionExpired) \
    T(syncNow) \
    T(syncSignedInTitle) \
    T(syncSignedOutSubtitle) \
    T(syncSignedOutTitle) \
    M(syncStatusLast, "", "time") \
    T(syncStatusNever) \
    T(syncStatusSyncing) \
    /* Sync screen, devices, sync set-up and recovery key */ \
    T(recoveryConnect) \
    T(recoveryCopied) \
    T(recoveryCopy) \
    T(recoveryEnter) \
    M(recoveryEntryCount, "", "count") \
    T(recoveryEntryIntro) \
    T(recoveryIntro) \
    T(recoverySaved) \
    T(recoveryShow) \
    T(recoveryTitle) \
    T(syncAddDevice) \
    T(syncConnect) \
    T(syncConnected) \
    T(syncConnectSubtitle) \
    T(syncDelete) \
    T(syncDeleted) \
    T(syncDeleteMessage) \
    M(syncDeviceLastUsed, "", "time") \
    T(syncDevices) \
    T(syncDeviceUnnamed) \
    T(syncIntro) \
    T(syncKeyringLocked) \
    T(syncKeyringNeeded) \
    T(syncLeave) \
    T(syncLeaveAction) \
    T(syncLeaveMessage) \
    T(syncLeaveTitle) \
    M(syncRemoveDeviceMessage, "", "device") \
    T(syncRemoveDeviceTitle) \
    T(syncStarted) \
    T(syncStartNew) \
    T(syncStartNewSubtitle) \
    T(syncSyncedData) \
    T(syncThisDevice) \
    T(syncTitle) \
    /* Device pairing and the code scanner */ \
    T(pairingAddAction) \
    M(pairingAdded, "", "device") \
    M(pairingConfirmMessage, "", "device") \
    T(pairingConfirmTitle) \
    M(pairingExpiresIn, "", "duration") \
    T(pairingScan) \
    T(pairingShowOffer) \
    T(pairingShowRequest) \
    T(pairingUnknownDevice) \
    T(pairingWarning) \
    T(scanHint) \
    T(scanTitle) \
    T(scanUnavailable) \
    /* Feedback form */ \
    T(feedbackDone) \
    M(feedbackEmailHint, "", "days") \
    T(feedbackEmailLabel) \
    T(feedbackErrorInvalidEmail) \
    T(feedbackErrorNetwork) \
    T(feedbackErrorRateLimited) \
    M(feedbackErrorTooLong, "", "maxLength") \
    T(feedbackErrorUnexpected) \
    M(feedbackIncludes, "", "appName version platform") \
    T(feedbackIntro) \
    T(feedbackMessageLabel) \
    T(feedbackSend) \
    T(feedbackThanksMessage) \
    T(feedbackThanksTitle) \
    T(feedbackTitle) \
    /* Maintenance notice */ \
    T(maintenanceDataSafe) \
    T(maintenanceDeploy) \
    T(maintenanceHost) \
    T(maintenanceMigration) \
    T(maintenanceTitle) \
    T(maintenanceUnknown) \
    M(maintenanceUntil, "", "time") \
    /* Settings screen */ \
    T(languageSystem) \
    T(languageSystemSubtitle) \
    M(languageSystemWithCurrent, "", "language") \
    T(searchProviderKorvel) \
    T(searchProviderOwnKey) \
    T(settingsGuide) \
    T(settingsGuideSubtitle) \
    T(settingsKorvelSubtitle) \
    T(settingsLanguage) \
    T(settingsSearchProvider) \
    T(settingsSectionData) \
    T(settingsSectionGeneral) \
    T(settingsSectionInfo) \
    T(settingsSectionSearch) \
    T(settingsSectionSync) \
    T(settingsTheme) \
    T(settingsTitle) \
    T(settingsTitleBar) \
    T(settingsTmdbApiKeyHelper) \
    T(settingsTmdbApiKeyLabel) \
    T(settingsTmdbApiKeyMissing) \
    T(settingsTmdbApiKeyRemove) \
    M(settingsTmdbApiKeySet, "", "ending") \
    T(settingsTmdbSubtitle) \
    T(themeDark) \
    T(themeLight) \
    T(themeScheduled) \
    T(themeScheduleDarkFrom) \
    M(themeScheduledSubtitle, "", "start end") \
    M(themeScheduledWithCurrent, "", "current") \
    T(themeScheduleLightFrom) \
    T(themeSystem) \
    T(themeSystemSubtitle) \
    M(themeSystemWithCurrent, "", "current") \
    T(titleBarKorvelSubtitle) \
    T(titleBarSystem) \
    T(titleBarSystemSubtitle) \
    T(windowButtonsAutomatic) \
    T(windowButtonsLeft) \
    T(windowButtonsRight) \
    /* Full data wipe */ \
    T(wipeBackupHint) \
    T(wipeConfirmAction) \
    M(wipeConfirmMessage, "", "word") \
    T(wipeConfirmTitle) \
    T(wipeConfirmWord) \
    T(wipeContinueWithoutBackup) \
    T(wipeDeleteChain) \
    T(wipeDeleteChainWarning) \
    T(wipeExportNotSaved) \
    T(wipeDone) \
    T(wipeIncompleteHint) \
    M(wipeBlockedHint, "", "file") \
    M(wipeReadOnlyHint, "", "folder") \
    T(wipeIncompleteMessage) \
    T(wipeIncompleteTitle) \
    T(wipeKeyringNotDeleted) \
    T(wipeLocationCoverCache) \
    T(wipeLocationCovers) \
    T(wipeLocationDatabase) \
    T(wipeLocationPreferences) \
    T(wipeLocationSecureStorage) \
    T(wipeMessage) \
    T(wipeQuestion) \
    T(wipeReadOnly) \
    T(wipeRecoveryWarning) \
    T(wipeSigningOut) \
    T(wipeSubtitle) \
    T(wipeSyncHint) \
    T(wipeTitle) \
    /* Guided tour */ \
    T(guideAddMessage) \
    T(guideAddTitle) \
    T(guideBack) \
    T(guideDetailFavoriteMessage) \
    T(guideDetailFavoriteTitle) \
    T(guideDetailNoteMessage) \
    T(guideDetailNoteTitle) \
    T(guideDetailProgressMessage) \
    T(guideDetailProgressTitle) \
    T(guideDetailRatingMessage) \
    T(guideDetailRatingTitle) \
    T(guideDetailShareMessage) \
    T(guideDetailShareTitle) \
    T(guideDone) \
    T(guideLibraryMessage) \
    T(guideLibraryTitle) \
    T(guideListsCreateMessage) \
    T(guideListsCreateTitle) \
    T(guideListsFavoritesMessage) \
    T(guideListsFavoritesTitle) \
    T(guideListsMessage) \
    T(guideListsTitle) \
    T(guideNext) \
    T(guideOfferAccept) \
    T(guideOfferDecline) \
    T(guideOfferMessage) \
    T(guideOfferTitle) \
    T(guideSearchCreateLocalMessage) \
    T(guideSearchCreateLocalTitle) \
    T(guideSearchFieldMessage) \
    T(guideSearchFieldTitle) \
    T(guideSearchFilterMessage) \
    T(guideSearchFilterTitle) \
    T(guideSearchMessage) \
    T(guideSearchTitle) \
    T(guideSettingsMessage) \
    T(guideSettingsTitle) \
    T(guideSkip) \
    T(guideViewModeMessage) \
    T(guideViewModeTitle) \
    /* About screen */ \
    T(aboutDeveloper) \
    T(aboutLicenses) \
    M(aboutLicensesCount, "count", "count") \
    T(aboutLicensesSubtitle) \
    T(aboutMadeWith) \
    T(aboutPrivacy) \
    T(aboutSectionDataSources) \
    T(aboutSectionDevelopment) \
    T(aboutSectionLegal) \
    T(aboutTagline) \
    T(aboutTerms) \
    M(aboutTileSubtitle, "", "version") \
    M(aboutTitle, "", "appName") \
    T(aboutTmdbNotice) \
    M(aboutVersion, "", "version build") \
    T(aboutVersionCopied) \
    T(aboutWebsite) \
    T(feedbackTileSubtitle) \
    /* Opening a link */ \
    T(linkOpenError) \
    /* Files and the database: failures at start-up and when saving */ \
    T(startupFailedTitle) \
    M(storageOpenFailed, "", "file reason") \
    M(storageSaveFailed, "", "reason") \
    M(storageReadOnlyNotice, "", "file") \
    T(storageReasonPermission) \
    T(storageReasonDiskFull) \
    T(storageReasonReadOnly) \
    T(storageReasonInUse) \
    T(storageReasonDamaged) \
    T(storageReasonNotAFile) \
    T(storageReasonKeyring) \
    /* Our own file dialog */ \
    T(fileDialogUp) \
    T(fileDialogHome) \
    T(fileDialogName) \
    T(fileDialogType) \
    T(fileDialogEmpty) \
    T(fileDialogNameMissing) \
    M(fileDialogFolderMissing, "", "folder") \
    M(fileDialogFolderNotWritable, "", "folder reason") \
    M(fileDialogNotFound, "", "name") \
    M(fileReplaceTitle, "", "name") \
    M(fileReplaceMessage, "", "folder") \
    T(fileReplaceAction) \
    T(fileFilterImages) \
    T(fileFilterAllFiles) \
    /* Start-up */ \
    M(databaseNewerVersion, "", "found known") \
    T(startupLibraryInUse) \
    M(startupLockUnusable, "", "file reason") \
    /* end */
