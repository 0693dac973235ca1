// The composer's and the chat view's tool panels, each loaded when it is first shown.
import { lazyComponent } from './lazy';

export const GifPicker = lazyComponent(() => import('./gifs/GifPicker').then((m) => m.GifPicker));
export const SchedulePicker = lazyComponent(() => import('./schedule/SchedulePicker').then((m) => m.SchedulePicker));
export const SearchDialog = lazyComponent(() => import('./search/SearchDialog').then((m) => m.SearchDialog));
export const PinBanner = lazyComponent(() => import('./pins/PinBanner').then((m) => m.PinBanner));
export const ForwardPanel = lazyComponent(() => import('./forward/ForwardPanel').then((m) => m.ForwardPanel));
export const ThreadPanel = lazyComponent(() => import('../chat/ThreadPanel').then((m) => m.ThreadPanel));
export const GroupInfo = lazyComponent(() => import('./settings/GroupInfo').then((m) => m.GroupInfo));
export const BotPanel = lazyComponent(() => import('./bots/BotPanel').then((m) => m.BotPanel));
